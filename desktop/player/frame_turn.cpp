#include "player/frame_turn.h"

#include <cstddef>
#include <cstdint>

namespace quiltor::desktop {

QSize TurnedSize(int width, int height, int rotation) {
    if (rotation == 90 || rotation == 270) return {height, width};
    return {width, height};
}

namespace {

// The frame pixel (row, column) that picture pixel (r, c) shows, before the mirrors.
struct FramePoint {
    std::ptrdiff_t row;
    std::ptrdiff_t column;
};
FramePoint Unturned(int rotation, int width, int height, int r, int c) {
    switch (rotation) {
        case 90: return {height - 1 - c, r};                  // clockwise
        case 180: return {height - 1 - r, width - 1 - c};     // pixel k = pixel w x h - 1 - k
        case 270: return {c, width - 1 - r};                  // counter-clockwise
        default: return {r, c};
    }
}

}  // namespace

void TurnFrame(const unsigned char* frame, int width, int height, const FrameTurn& turn, QImage& picture) {
    if (!frame || width <= 0 || height <= 0) return;
    const QSize size = TurnedSize(width, height, turn.rotation);
    if (picture.size() != size || picture.format() != QImage::Format_RGB32)
        picture = QImage(size, QImage::Format_RGB32);
    // Where picture pixel (r, c) comes from, mirrors included (the mirrors apply to the
    // frame as it comes, before it is turned).
    auto source = [&](int r, int c) {
        FramePoint p = Unturned(turn.rotation, width, height, r, c);
        if (turn.mirrorUpDown) p.row = height - 1 - p.row;
        if (turn.mirrorLeftRight) p.column = width - 1 - p.column;
        return (p.row * width + p.column) * 3;
    };
    for (int r = 0; r < size.height(); ++r) {
        auto* line = reinterpret_cast<std::uint32_t*>(picture.scanLine(r));
        const std::ptrdiff_t start = source(r, 0);
        // Along a picture row the frame is walked with one fixed step.
        const std::ptrdiff_t step = size.width() > 1 ? source(r, 1) - start : 0;
        const unsigned char* p = frame + start;
        if (step == 3) {
            for (int c = 0; c < size.width(); ++c, p += 3)
                line[c] = 0xFF000000U | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        } else {
            for (int c = 0; c < size.width(); ++c, p += step)
                line[c] = 0xFF000000U | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        }
    }
}

}  // namespace quiltor::desktop

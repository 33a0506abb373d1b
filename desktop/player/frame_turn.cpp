#include "player/frame_turn.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quiltor::desktop {

QSize TurnedSize(int width, int height, int rotation) {
    if (rotation == 90 || rotation == 270) return {height, width};
    return {width, height};
}

void MirrorFrame(unsigned char* buffer, int width, int height, bool leftRight, bool upDown) {
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    if (leftRight) {
        for (int y = 0; y < height; ++y) {
            unsigned char* line = buffer + y * row;
            for (int i = 0; i < width / 2; ++i) std::swap_ranges(line + i * 3, line + i * 3 + 3, line + (width - 1 - i) * 3);
        }
    }
    if (upDown) {
        for (int f = 0; f < height / 2; ++f)
            std::swap_ranges(buffer + f * row, buffer + (f + 1) * row, buffer + (height - 1 - f) * row);
    }
}

namespace {

inline std::uint32_t PixelAt(const unsigned char* buffer, int width, int row, int column) {
    const unsigned char* p = buffer + (static_cast<std::size_t>(row) * width + column) * 3;
    return 0xFF000000U | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

}  // namespace

void TurnFrame(std::vector<unsigned char>& buffer, int width, int height, const FrameTurn& turn, QImage& picture) {
    if (width <= 0 || height <= 0 || buffer.size() < static_cast<std::size_t>(width) * height * 3) return;
    MirrorFrame(buffer.data(), width, height, turn.mirrorLeftRight, turn.mirrorUpDown);
    const QSize size = TurnedSize(width, height, turn.rotation);
    if (picture.size() != size || picture.format() != QImage::Format_RGB32)
        picture = QImage(size, QImage::Format_RGB32);
    const unsigned char* source = buffer.data();
    for (int r = 0; r < size.height(); ++r) {
        auto* line = reinterpret_cast<std::uint32_t*>(picture.scanLine(r));
        switch (turn.rotation) {
            case 90:  // picture (r, c) = buffer (height - 1 - c, r)
                for (int c = 0; c < size.width(); ++c) line[c] = PixelAt(source, width, height - 1 - c, r);
                break;
            case 180:  // pixel k counted from the top left = buffer pixel width x height - 1 - k
                for (int c = 0; c < size.width(); ++c)
                    line[c] = PixelAt(source, width, height - 1 - r, width - 1 - c);
                break;
            case 270:  // picture (r, c) = buffer (c, width - 1 - r)
                for (int c = 0; c < size.width(); ++c) line[c] = PixelAt(source, width, c, width - 1 - r);
                break;
            default:
                for (int c = 0; c < size.width(); ++c) line[c] = PixelAt(source, width, r, c);
                break;
        }
    }
}

}  // namespace quiltor::desktop

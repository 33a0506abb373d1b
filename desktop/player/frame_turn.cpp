#include "player/frame_turn.h"

#include <optional>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace quiltor::desktop {

QSize TurnedSize(int width, int height, int rotation) {
    if (rotation == 90 || rotation == 270) return {height, width};
    return {width, height};
}

namespace {

// The mirrors and the rotation as one move of the picture: an optional transpose, then
// an optional flip (OpenCV's codes: 0 up-down, 1 left-right, -1 both).
struct PlaneMove {
    bool transpose = false;
    std::optional<int> flip;
};

PlaneMove MoveOf(const FrameTurn& turn) {
    // The mirrors come first, as flips of the frame as it comes.
    bool upDown = turn.mirrorUpDown;
    bool leftRight = turn.mirrorLeftRight;
    bool transpose = false;
    switch (turn.rotation) {
        case 90:  // clockwise: transpose, then left-right
            transpose = true;
            std::swap(upDown, leftRight);  // a flip before a transpose is the other flip after it
            leftRight = !leftRight;
            break;
        case 180:
            upDown = !upDown;
            leftRight = !leftRight;
            break;
        case 270:  // counter-clockwise: transpose, then up-down
            transpose = true;
            std::swap(upDown, leftRight);
            upDown = !upDown;
            break;
        default:
            break;
    }
    PlaneMove move{transpose, std::nullopt};
    if (upDown && leftRight) move.flip = -1;
    else if (upDown) move.flip = 0;
    else if (leftRight) move.flip = 1;
    return move;
}

}  // namespace

void TurnFrame(const unsigned char* frame, int width, int height, const FrameTurn& turn, QImage& picture) {
    if (!frame || width <= 0 || height <= 0) return;
    const QSize size = TurnedSize(width, height, turn.rotation);
    // A picture still shared with the surface it was drawn on is replaced, not copied
    // first and then overwritten.
    if (picture.size() != size || picture.format() != QImage::Format_RGB32 || !picture.isDetached())
        picture = QImage(size, QImage::Format_RGB32);
    const cv::Mat source(height, width, CV_8UC3, const_cast<unsigned char*>(frame));
    cv::Mat target(size.height(), size.width(), CV_8UC4, picture.bits(), static_cast<std::size_t>(picture.bytesPerLine()));
    const PlaneMove move = MoveOf(turn);
    // RGB32 is blue, green, red and 0xFF in memory: the frame's bytes with an alpha.
    if (!move.transpose && !move.flip) {
        cv::cvtColor(source, target, cv::COLOR_BGR2BGRA);
        return;
    }
    thread_local cv::Mat wide;  // four bytes a pixel, so that the moves copy whole pixels
    cv::cvtColor(source, wide, cv::COLOR_BGR2BGRA);
    if (move.transpose && move.flip) {
        thread_local cv::Mat turned;
        cv::transpose(wide, turned);
        cv::flip(turned, target, *move.flip);
    } else if (move.transpose) {
        cv::transpose(wide, target);
    } else {
        cv::flip(wide, target, *move.flip);
    }
}

}  // namespace quiltor::desktop

#pragma once
// Turns a frame from PixelPump (rows from the top, 3 bytes a pixel: blue, green, red)
// into the player's picture, mirrored first and then turned, the way the table shows
// the same video.

#include <QImage>
#include <QSize>

namespace quiltor::desktop {

struct FrameTurn {
    int rotation = 0;  // 0, 90 (clockwise), 180, 270 (counter-clockwise)
    bool mirrorLeftRight = false;
    bool mirrorUpDown = false;
};

// The picture's size: width and height change places for 90 and 270.
QSize TurnedSize(int width, int height, int rotation);

// Copies `frame` (width x height) mirrored and turned into `picture`, which it makes
// the turned size (an RGB32 picture, so that drawing it needs no conversion). The frame
// is read where it lies; the mirrors and the rotation fold into one transpose and one
// flip, done only when the turn needs them.
void TurnFrame(const unsigned char* frame, int width, int height, const FrameTurn& turn, QImage& picture);

}  // namespace quiltor::desktop

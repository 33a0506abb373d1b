#pragma once
// Turns a frame from PixelPump (rows from the top, 3 bytes a pixel: blue, green, red)
// into the player's picture: mirrored in the buffer first, then turned while copying,
// the way the table shows the same video.

#include <QImage>
#include <QSize>
#include <vector>

namespace quiltor::desktop {

struct FrameTurn {
    int rotation = 0;  // 0, 90 (clockwise), 180, 270 (counter-clockwise)
    bool mirrorLeftRight = false;
    bool mirrorUpDown = false;
};

// The picture's size: width and height change places for 90 and 270.
QSize TurnedSize(int width, int height, int rotation);

// Mirrors `buffer` in place: left-right swaps pixel i with width - 1 - i in every row,
// up-down swaps row f with height - 1 - f.
void MirrorFrame(unsigned char* buffer, int width, int height, bool leftRight, bool upDown);

// Mirrors `buffer` and copies it turned into `picture`, which it makes the turned size
// (an RGB32 picture, so that drawing it needs no conversion).
void TurnFrame(std::vector<unsigned char>& buffer, int width, int height, const FrameTurn& turn, QImage& picture);

}  // namespace quiltor::desktop

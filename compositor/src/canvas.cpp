/*
 * Makes a new 8-bit BGR canvas filled with the border colour, unpacked from a value whose low byte
 * is red and bits 16 to 23 blue.
 */
#include "compositor/canvas.h"

namespace quiltor {

cv::Scalar BorderColorScalar(std::uint32_t borderColor) {
    const double blue = (borderColor >> 16) & 255;
    const double green = (borderColor >> 8) & 255;
    const double red = borderColor & 255;
    return cv::Scalar(blue, green, red);
}

cv::Mat PrepareCanvas(int width, int height, std::uint32_t borderColor) {
    return cv::Mat(height, width, CV_8UC3, BorderColorScalar(borderColor));
}

}  // namespace quiltor

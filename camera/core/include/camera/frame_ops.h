#pragma once
// What the camera programs do to a whole picture: mirror, rotate, stamp the time.

#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

#include "camera/camera_options.h"

namespace quiltor::camera {

// 0xRRGGBB as an OpenCV blue-green-red colour.
cv::Scalar RgbScalar(std::uint32_t rgb);

// Mirrors as the table cells do (translation W and H, so the first column or row
// comes out black); `scratch` is reused between frames.
void MirrorFrame(cv::Mat& frame, bool hmirror, bool vmirror, cv::Mat& scratch);
// Turns clockwise by 90, 180 or 270 degrees; other angles leave the frame.
void RotateFrame(cv::Mat& frame, int rotate, cv::Mat& scratch);
// The size a camera frame of `size` has after RotateFrame.
cv::Size RotatedSize(cv::Size size, int rotate);

// Font face 2 (duplex), thickness 1, anti-aliased line type 16, text baseline at
// (label.x, label.y).
void DrawTimeLabel(cv::Mat& picture, const std::string& text, const LabelOptions& label);

}  // namespace quiltor::camera

#pragma once
// The table canvas: one BGR picture filled with the border colour once per table.

#include <cstdint>

#include <opencv2/core.hpp>

namespace quiltor {

// 0x00BBGGRR as an OpenCV blue-green-red colour; the top byte is ignored.
cv::Scalar BorderColorScalar(std::uint32_t borderColor);

cv::Mat PrepareCanvas(int width, int height, std::uint32_t borderColor);

}  // namespace quiltor

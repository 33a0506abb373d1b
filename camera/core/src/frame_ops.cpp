/*
 * Small picture operations for the camera programs: turning a 0xRRGGBB colour into OpenCV's
 * blue-green-red order, mirroring, quarter turns and drawing the time label. Mirror and rotate
 * take a caller's scratch Mat, so its buffer can be reused from frame to frame.
 */
#include "camera/frame_ops.h"

#include <opencv2/imgproc.hpp>

namespace quiltor::camera {

cv::Scalar RgbScalar(std::uint32_t rgb) {
    // For 0x102030 this gives B 0x30, G 0x20 and R 0x10.
    return cv::Scalar(rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255);
}

void MirrorFrame(cv::Mat& frame, bool hmirror, bool vmirror, cv::Mat& scratch) {
    if (!hmirror && !vmirror) return;
    const double w = frame.cols, h = frame.rows;
    // hmirror maps x to w - x and vmirror maps y to h - y; with both set the result is a half
    // turn.
    const cv::Mat m = (cv::Mat_<double>(2, 3) << (hmirror ? -1 : 1), 0, (hmirror ? w : 0), 0,
                       (vmirror ? -1 : 1), (vmirror ? h : 0));
    cv::warpAffine(frame, scratch, m, frame.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 0));
    // The swap leaves the mirrored picture in frame and the old buffer as the next scratch.
    std::swap(frame, scratch);
}

void RotateFrame(cv::Mat& frame, int rotate, cv::Mat& scratch) {
    switch (rotate) {
        case 90:
            cv::transpose(frame, scratch);
            // A transpose followed by a flip around the vertical axis turns the frame clockwise by
            // 90 degrees.
            cv::flip(scratch, frame, 1);
            break;
        case 180:
            cv::flip(frame, frame, -1);
            break;
        case 270:
            cv::transpose(frame, scratch);
            cv::flip(scratch, frame, 0);
            break;
        // Any other angle leaves the frame as it is; RotatedSize agrees, since it swaps sides only
        // for 90 and 270.
        default:
            break;
    }
}

cv::Size RotatedSize(cv::Size size, int rotate) {
    return rotate == 90 || rotate == 270 ? cv::Size(size.height, size.width) : size;
}

void DrawTimeLabel(cv::Mat& picture, const std::string& text, const LabelOptions& label) {
    cv::putText(picture, text, cv::Point(label.x, label.y), cv::FONT_HERSHEY_DUPLEX, label.size,
                RgbScalar(label.color), 1, cv::LINE_AA);
}

}  // namespace quiltor::camera

#pragma once
// Where a recorder's frames come from: an OpenCV device, or (source=) a video file or
// stream address. A file is delivered at its own frame rate, as a camera would, and
// its end is an empty frame.

#include <string>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace quiltor::camera {

class CameraSource {
public:
    // source empty: the device `camera`.
    bool open(int camera, const std::string& source);
    // Blocks until the next frame is due; an empty frame at the end or on failure.
    void read(cv::Mat& frame);
    double reportedWidth() const;
    double reportedHeight() const;

private:
    cv::VideoCapture capture_;
    double frameMs_ = 0;  // > 0: a file, paced at its own rate
    double firstMs_ = -1;
    long long delivered_ = 0;
};

}  // namespace quiltor::camera

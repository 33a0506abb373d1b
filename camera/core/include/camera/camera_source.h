#pragma once
// Where a recorder's frames come from: an OpenCV device, or (source=) a video file or
// stream address. A file is delivered at its own frame rate, as a camera would, and
// its end is an empty frame.

#include <optional>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace quiltor::camera {

// Why `source` names a file that cannot be recorded, checked before the capture tries
// it (which would only say the camera is not open): one that does not exist or cannot
// be reached. Nothing for a stream address ("rtsp://...") or a pipeline, left to the capture.
std::optional<std::string> WhySourceMissing(const std::string& source);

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

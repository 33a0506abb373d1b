#pragma once
// What a cell reads video through: open a file, its facts, jump to a frame, read
// the next frame. The pipeline depends only on this, so the decoder can change.

#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace quiltor {

struct SourceFacts {
    int width = 0;   // pixels, truncated
    int height = 0;
    double fps = 0;
    std::int64_t frameCount = 0;  // as reported, truncated
};

class VideoSource {
public:
    virtual ~VideoSource() = default;
    virtual bool open(const std::string& path) = 0;
    virtual bool isOpened() const = 0;
    virtual SourceFacts facts() const = 0;
    // The next read returns frame `frame` (zero-based).
    virtual bool setPosition(double frame) = 0;
    // Reads the next frame as BGR; leaves `frame` empty when there is none.
    virtual bool read(cv::Mat& frame) = 0;
    // Moves past the next frame without converting it (used for frame steps).
    virtual bool skip() = 0;
    virtual void release() = 0;
};

// OpenCV's capture.
std::unique_ptr<VideoSource> MakeOpenCvSource();

// The decoder every program uses by default.
std::unique_ptr<VideoSource> MakeVideoSource();

}  // namespace quiltor

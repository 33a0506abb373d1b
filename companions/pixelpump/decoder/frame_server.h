#pragma once
// Serves single frames of one video: frame after frame decodes forward, only a jump seeks.

#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "compositor/video_source.h"

namespace quiltor {

class FrameServer {
public:
    explicit FrameServer(std::unique_ptr<VideoSource> source);

    bool open(const std::string& path);
    void close();
    bool isOpen() const { return open_; }
    const SourceFacts& facts() const { return facts_; }

    // Decodes frame `index` (zero-based) into `frame` (BGR, facts().width x height).
    // False when there is no such frame.
    bool read(std::int64_t index, cv::Mat& frame);

    // How many reads had to seek; the rest decoded on from the previous frame.
    std::int64_t seeks() const { return seeks_; }
    // How many of those went back in the video: a reader moving forward needs none.
    std::int64_t rewinds() const { return rewinds_; }

private:
    std::unique_ptr<VideoSource> source_;
    SourceFacts facts_;
    bool open_ = false;
    std::int64_t next_ = -1;  // the frame the next plain read returns, -1: unknown
    std::int64_t seeks_ = 0;
    std::int64_t rewinds_ = 0;
};

}  // namespace quiltor

/*
 * Wraps a video source and remembers which frame a plain read would return next. Consecutive
 * indices then decode forward without setPosition. Open resets that to frame 0; close clears the
 * facts and marks it unknown.
 */
#include "frame_server.h"

namespace quiltor {

FrameServer::FrameServer(std::unique_ptr<VideoSource> source) : source_(std::move(source)) {}

bool FrameServer::open(const std::string& path) {
    // Closing first means a failed open leaves the server closed with empty facts.
    close();
    if (!source_->open(path)) return false;
    facts_ = source_->facts();
    open_ = true;
    next_ = 0;
    return true;
}

void FrameServer::close() {
    source_->release();
    open_ = false;
    facts_ = SourceFacts{};
    next_ = -1;
}

bool FrameServer::read(std::int64_t index, cv::Mat& frame) {
    // A frame count of zero or less is taken as unknown, so there is no upper bound.
    if (!open_ || index < 0 || (facts_.frameCount > 0 && index >= facts_.frameCount)) return false;
    if (index != next_) {
        ++seeks_;
        // Counts a rewind when the position is known and the index lies before it; with next_ 10,
        // reading 3 counts one.
        if (next_ >= 0 && index < next_) ++rewinds_;
        if (!source_->setPosition(static_cast<double>(index))) {
            // After a failed seek or read the position is unknown, so the next read seeks again.
            next_ = -1;
            return false;
        }
    }
    if (!source_->read(frame)) {
        next_ = -1;
        return false;
    }
    // This advances even when the size check below rejects the frame.
    next_ = index + 1;
    // The data area holds exactly width x height; a frame of another size cannot go there.
    if (frame.cols != facts_.width || frame.rows != facts_.height) return false;
    return true;
}

}  // namespace quiltor

#pragma once
// The frames that follow the one asked for are decoded ahead on a thread of their own,
// so that a player asking at its own pace finds its frame ready. A player playing
// faster than the video asks for every second or third frame: the frames passed over
// are dropped, and a frame asked for ahead of the ones decoded is read on to (the
// source leaves out on the way the frames nothing refers to), never sought back to.
// Only a jump back reads the frame directly.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "frame_server.h"

namespace quiltor {

class ReadAhead {
public:
    ReadAhead(std::unique_ptr<VideoSource> source, int depth);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    bool open(const std::string& path);
    const SourceFacts& facts() const { return server_.facts(); }
    // Frame `index` into `frame`; false when there is no such frame.
    bool read(std::int64_t index, cv::Mat& frame);

    // Reads that made the decoder go back in the video, since the start.
    std::int64_t rewinds();

private:
    void work();
    // Stops the decoding ahead and waits until the worker leaves the server alone.
    void halt(std::unique_lock<std::mutex>& lock);

    FrameServer server_;
    const std::size_t depth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<std::int64_t, cv::Mat>> ready_;
    std::vector<cv::Mat> spare_;  // buffers of frames taken or dropped, decoded into again
    std::int64_t next_ = -1;  // the frame the worker decodes next; -1: not running ahead
    bool busy_ = false;       // the worker is inside the server
    bool quit_ = false;
    std::thread worker_;
};

}  // namespace quiltor

#include "read_ahead.h"

namespace quiltor {

ReadAhead::ReadAhead(std::unique_ptr<VideoSource> source, int depth)
    : server_(std::move(source)), depth_(static_cast<std::size_t>(depth)), worker_([this] { work(); }) {}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void ReadAhead::halt(std::unique_lock<std::mutex>& lock) {
    next_ = -1;
    changed_.wait(lock, [this] { return !busy_; });
    ready_.clear();
}

bool ReadAhead::open(const std::string& path) {
    std::unique_lock lock(mutex_);
    halt(lock);
    return server_.open(path);
}

bool ReadAhead::read(std::int64_t index, cv::Mat& frame) {
    std::unique_lock lock(mutex_);
    if (next_ >= 0 && (!ready_.empty() ? ready_.front().first == index : next_ == index)) {
        // Frame after frame: it is decoded, or being decoded now.
        changed_.wait(lock, [&] { return !ready_.empty() || next_ < 0; });
        if (!ready_.empty() && ready_.front().first == index) {
            frame = std::move(ready_.front().second);
            ready_.pop_front();
            changed_.notify_all();
            return true;
        }
    }
    halt(lock);
    if (!server_.read(index, frame)) return false;
    next_ = index + 1;
    changed_.notify_all();
    return true;
}

void ReadAhead::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return quit_ || (next_ >= 0 && ready_.size() < depth_); });
        if (quit_) return;
        const std::int64_t index = next_;
        const std::int64_t frames = server_.facts().frameCount;
        if (frames > 0 && index >= frames) {
            next_ = -1;  // the end: nothing more to decode ahead
            changed_.notify_all();
            continue;
        }
        busy_ = true;
        lock.unlock();
        cv::Mat frame;
        const bool ok = server_.read(index, frame);
        lock.lock();
        busy_ = false;
        if (next_ == index) {
            if (ok) {
                ready_.emplace_back(index, std::move(frame));
                next_ = index + 1;
            } else {
                next_ = -1;
            }
        }
        changed_.notify_all();
    }
}

}  // namespace quiltor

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
    for (auto& [index, frame] : ready_) spare_.push_back(std::move(frame));
    ready_.clear();
}

bool ReadAhead::open(const std::string& path) {
    std::unique_lock lock(mutex_);
    halt(lock);
    spare_.clear();  // the next video's frames may be of another size
    return server_.open(path);
}

std::int64_t ReadAhead::rewinds() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    return server_.rewinds();
}

bool ReadAhead::read(std::int64_t index, cv::Mat& frame) {
    std::unique_lock lock(mutex_);
    // Frames before the one asked for are of no more use: their buffers are decoded into again.
    while (!ready_.empty() && ready_.front().first < index) {
        spare_.push_back(std::move(ready_.front().second));
        ready_.pop_front();
    }
    const bool ahead = ready_.empty() ? next_ >= 0 && index >= next_ : ready_.front().first == index;
    bool done = false;
    if (ahead) {
        // Decoded, being decoded, or ahead of the worker: it reads on to it (a frame it
        // is decoding before that one is thrown away).
        if (ready_.empty()) next_ = index;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !ready_.empty() || next_ < 0; });
        if (!ready_.empty() && ready_.front().first == index) {
            // The caller's previous frame becomes a spare buffer.
            std::swap(frame, ready_.front().second);
            if (!ready_.front().second.empty()) spare_.push_back(std::move(ready_.front().second));
            ready_.pop_front();
            done = true;
        }
    }
    if (!done) {
        halt(lock);
        if (!server_.read(index, frame)) return false;
        next_ = index + 1;
    }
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
        // A buffer used before: a new 6 MB one for every frame of a 1080p video costs
        // the system more than the copy into it (its pages are faulted in and cleared).
        cv::Mat frame;
        if (!spare_.empty()) {
            frame = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();
        const bool ok = server_.read(index, frame);
        lock.lock();
        busy_ = false;
        if (next_ == index && ok) {
            ready_.emplace_back(index, std::move(frame));
            next_ = index + 1;
        } else {
            if (next_ == index) next_ = -1;
            if (!frame.empty()) spare_.push_back(std::move(frame));
        }
        changed_.notify_all();
    }
}

}  // namespace quiltor

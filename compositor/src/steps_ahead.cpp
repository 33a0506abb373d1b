/*
 * Composes table steps ahead of display on one background thread, in a ring of depth + 1 canvases
 * whose indices move from free_ to the thread, then to ready_, then to shown_ when showNext takes
 * them. The caller sets the compose function and blank canvases with reset, then calls showNext on
 * each step with how many steps may wait ready. drop discards the waiting steps and returns the
 * slot frames at which the first of them began, so the caller can resume from there. One mutex
 * guards the lists and flags.
 */
#include "compositor/steps_ahead.h"

#include <algorithm>
#include <chrono>

namespace quiltor {

StepsAhead::StepsAhead(CellSlots& slots, int depth)
    : slots_(slots), depth_(std::max(1, depth)), canvases_(depth_ + 1), thread_([this] { run(); }) {}

StepsAhead::~StepsAhead() {
    drop();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void StepsAhead::reset(const cv::Mat& blank, Compose compose) {
    drop();
    std::lock_guard lock(mutex_);
    compose_ = std::move(compose);
    for (cv::Mat& canvas : canvases_) canvas = blank.clone();
    shown_ = 0;
    free_.clear();
    // Canvas 0 starts as the shown one, so indices 1 to depth_ are free.
    for (int k = 1; k <= depth_; ++k) free_.push_back(k);
}

bool StepsAhead::canStart() const {
    return compose_ && !busy_ && !free_.empty() && static_cast<int>(ready_.size()) < allowed_;
}

void StepsAhead::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return quit_ || canStart(); });
        if (quit_) return;
        Step step{free_.back(), {}};
        free_.pop_back();
        step.start.resize(slots_.count());
        // The slots' next frames are noted before composing: this is the point drop returns for a
        // step it discards.
        for (int k = 0; k < slots_.count(); ++k) step.start[k] = slots_.slot(k).nextFrame;
        busy_ = true;
        // The lock is released while composing so showNext and drop can run; busy_ makes drop wait
        // until this step ends.
        lock.unlock();
        slots_.stopWhen(&dropping_);
        compose_(canvases_[step.canvas]);
        lock.lock();
        busy_ = false;
        // A canvas a drop may have cut short is never shown.
        if (dropping_.load() != 0)
            cut_ = std::move(step);
        else
            ready_.push_back(std::move(step));
        changed_.notify_all();
    }
}

bool StepsAhead::showNext(int ahead, const std::function<bool()>& giveUp) {
    std::unique_lock lock(mutex_);
    if (ready_.empty()) {
        // With nothing ready, at least one step is allowed. The wait wakes every 2 ms to ask
        // giveUp, so the caller can stop waiting.
        allowed_ = std::max(allowed_, 1);  // the step to show now
        wake_.notify_one();
        while (ready_.empty()) {
            changed_.wait_for(lock, std::chrono::milliseconds(2));
            if (ready_.empty() && giveUp()) return false;
        }
    }
    free_.push_back(shown_);
    shown_ = ready_.front().canvas;
    ready_.pop_front();
    // The canvas shown until now goes back to free_, and the new ahead value limits how many steps
    // may be composed before the next call.
    allowed_ = std::clamp(ahead, 0, depth_);
    wake_.notify_one();
    return true;
}

std::optional<std::vector<double>> StepsAhead::drop() {
    std::unique_lock lock(mutex_);
    dropping_ = 1;
    allowed_ = 0;
    changed_.wait(lock, [this] { return !busy_; });
    std::optional<std::vector<double>> first;
    if (!ready_.empty())
        first = ready_.front().start;
    else if (cut_)
        first = cut_->start;
    for (const Step& step : ready_) free_.push_back(step.canvas);
    if (cut_) free_.push_back(cut_->canvas);
    ready_.clear();
    cut_.reset();
    dropping_ = 0;
    return first;
}

}  // namespace quiltor

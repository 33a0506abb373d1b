#include "gridpresenter/pace_clock.h"

#include <cmath>

namespace quiltor {

PaceClock::PaceClock(std::function<PaceTime()> now) : now_(std::move(now)) {}

PaceTime PaceClock::dueOf(std::int64_t step) const {
    // Counted from the run's start, never by adding intervals: no rounding piles up.
    const std::chrono::duration<double> offset(static_cast<double>(step) / rate_);
    return start_ + std::chrono::duration_cast<PaceTime::duration>(offset);
}

void PaceClock::setRate(double stepsPerSecond) {
    const double rate = std::isfinite(stepsPerSecond) && stepsPerSecond > 0 ? stepsPerSecond : 0;
    if (rate == rate_) return;
    if (running_ && rate_ > 0 && rate > 0 && steps_ > 0) {
        // The run goes on from the last step shown, at the new rate.
        start_ = dueOf(steps_ - 1);
        steps_ = 1;
    } else {
        running_ = false;
    }
    rate_ = rate;
}

std::chrono::nanoseconds PaceClock::untilDue() {
    if (!paced()) return std::chrono::nanoseconds::zero();
    const PaceTime now = now_();
    if (!running_) {
        running_ = true;
        start_ = now;
        steps_ = 0;
        return std::chrono::nanoseconds::zero();
    }
    const PaceTime due = dueOf(steps_);
    return due > now ? std::chrono::duration_cast<std::chrono::nanoseconds>(due - now)
                     : std::chrono::nanoseconds::zero();
}

void PaceClock::stepped() {
    if (!paced() || !running_) return;
    ++steps_;
    // A stall (a step that took far longer than its interval) is not caught up by
    // racing through the steps it cost: the run starts again from now.
    if (now_() > dueOf(steps_ + kMostStepsBehind)) running_ = false;
}

}  // namespace quiltor

#pragma once
// The presenter's pace: step k of a run is due at the run's start + k / rate, so a slow
// step is made up by the next ones and the rate never wanders. A run starts again, its
// next step due at once, after a pause or a seek (restart) and after a stall so long that
// catching up would race through more than a few steps.

#include <chrono>
#include <cstdint>
#include <functional>

namespace quiltor {

using PaceTime = std::chrono::steady_clock::time_point;

class PaceClock {
public:
    // The steps a run may owe; a step later than that starts the run again.
    static constexpr int kMostStepsBehind = 4;

    // `now` is the clock the steps are due on; tests give a fake one.
    explicit PaceClock(std::function<PaceTime()> now);

    // Steps per second; 0 (or less): no pace, every step is due at once. A change in a
    // run keeps the last step's time, so the next one is due one new interval after it.
    void setRate(double stepsPerSecond);
    double rate() const { return rate_; }
    bool paced() const { return rate_ > 0; }

    // The next step is due at once, and the run counts from it.
    void restart() { running_ = false; }
    // How long until the next step is due: zero when it is due already or unpaced. The
    // first look after a restart starts the run.
    std::chrono::nanoseconds untilDue();
    // The step that was due has been shown.
    void stepped();

private:
    PaceTime dueOf(std::int64_t step) const;

    std::function<PaceTime()> now_;
    double rate_ = 0;
    bool running_ = false;
    PaceTime start_{};
    std::int64_t steps_ = 0;  // steps shown in this run
};

}  // namespace quiltor

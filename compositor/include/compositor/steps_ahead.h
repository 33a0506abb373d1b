#pragma once
// The steps of a played table composed ahead of the one on screen, on a thread of
// their own, into a ring of canvases: the decoders go on with the next steps while
// the window shows one and waits, and never wait for the window's thread to start them.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "compositor/cell_slots.h"

namespace quiltor {

class StepsAhead {
public:
    // Composes one step into the canvas given, from where the sources stand.
    using Compose = std::function<void(cv::Mat& canvas)>;

    // At most `depth` steps are composed ahead of the one shown. While steps are
    // composed the cell loops stop on this object's own flag (CellSlots::stopWhen);
    // nobody else may use `slots` until drop() returned.
    StepsAhead(CellSlots& slots, int depth);
    ~StepsAhead();
    StepsAhead(const StepsAhead&) = delete;
    StepsAhead& operator=(const StepsAhead&) = delete;

    // Drops what was composed and starts over with every canvas a copy of `blank`
    // (the shown one too) and `compose` making the steps.
    void reset(const cv::Mat& blank, Compose compose);

    // Waits for the next step (composing it now when it is not under way yet) and makes
    // it the shown one; then lets the `ahead` steps after it be composed (fewer than
    // the depth when the sources must move after that many). False when `giveUp`,
    // asked every 2 ms, turned true first: the step stays under way.
    bool showNext(int ahead, const std::function<bool()>& giveUp);
    // The canvas of the last step shown (blank before the first).
    const cv::Mat& shown() const { return canvases_[shown_]; }

    // Stops composing and forgets the steps not shown, a step under way cut short.
    // Returns each source's next frame when the first of them began, so that the
    // caller may put the sources back; nothing when no step was begun.
    std::optional<std::vector<double>> drop();

private:
    struct Step {
        int canvas = 0;
        std::vector<double> start;  // each source's next frame when the step began
    };
    bool canStart() const;
    void run();

    CellSlots& slots_;
    const int depth_;
    Compose compose_;
    std::vector<cv::Mat> canvases_;  // depth + 1: one shown, the others free or composed
    int shown_ = 0;
    std::vector<int> free_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the composing thread waits here
    std::condition_variable changed_;  // a step was composed or cut short
    std::deque<Step> ready_;           // composed, in step order
    std::optional<Step> cut_;          // the step a drop cut short
    bool busy_ = false;
    int allowed_ = 0;  // steps after the shown one that may be composed
    bool quit_ = false;
    std::atomic<int> dropping_{0};
    std::thread thread_;  // last: it starts once the members above exist
};

}  // namespace quiltor

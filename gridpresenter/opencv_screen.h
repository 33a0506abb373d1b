#pragma once
// The presenter's table on screen: one source per cell, the canvas, and the OpenCV
// window titled with the video's path.

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "compositor/cell_slots.h"
#include "gridpresenter/presenter_session.h"

namespace quiltor {

class OpenCvScreen final : public PresenterScreen {
public:
    OpenCvScreen();
    ~OpenCvScreen() override;
    // Mouse events in the window go to `session`'s click.
    void attach(PresenterSession* session) { session_ = session; }

    double open(const std::string& path, const TableParams& table, const TableLayout& layout,
                double stretch) override;
    bool reposition(const std::function<double(int)>& targetFrame) override;
    bool showStep(const std::string& title, bool composeNext) override;
    void interrupt() override { interrupted_ = 1; }
    void clearInterrupt() override { interrupted_ = 0; }
    void release() override;
    void closeWindow() override;
    bool save(const std::string& path) override;
    void handleEvents(const std::string& title) override;

private:
    // Waits for a step composed ahead and forgets it: its sources are moved anew.
    void dropPrepared();
    // Composes the step whose frames start where the sources stand.
    void composeInto(int canvas);
    // Moves the sources that a step cut short had moved on back to where it began;
    // false when interrupted before all were back.
    bool rewindCutStep();
    bool interrupted() const { return interrupted_.load() != 0; }

    CellSlots slots_;
    TableParams table_;
    TableLayout layout_;
    double stretch_ = kNoStretch;
    // Two canvases: the next step is composed into one while the other is shown.
    cv::Mat canvases_[2];
    int shown_ = 0;
    std::future<void> next_;  // composing canvases_[1 - shown_]
    // What makes the cell loops pass over the cells they have not begun: a command
    // waiting, for the work of the loop's own thread; for the step composed ahead, only
    // dropping it, so that a canvas cut short is always known to be.
    std::atomic<int> interrupted_{0};
    std::atomic<int> dropping_{0};
    std::vector<double> stepStart_;  // each source's next frame when the last step began
    bool rewindPending_ = false;     // the last step was cut short
    std::string windowTitle_;  // empty while no window is shown
    bool windowShown_ = false;
    PresenterSession* session_ = nullptr;
};

}  // namespace quiltor

#pragma once
// The presenter's table on screen: one source per cell, the canvas, and the OpenCV
// window titled with the video's path.

#include <atomic>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "compositor/cell_slots.h"
#include "compositor/steps_ahead.h"
#include "gridpresenter/presenter_session.h"

namespace quiltor {

class OpenCvScreen final : public PresenterScreen {
public:
    OpenCvScreen();
    ~OpenCvScreen() override;
    // Mouse events in the window go to `session`'s click, keys to its key.
    void attach(PresenterSession* session) { session_ = session; }

    double open(const std::string& path, const TableParams& table, const TableLayout& layout, double stretch,
                double lastFrame) override;
    bool reposition(const std::function<double(int)>& targetFrame) override;
    bool showStep(const std::string& title, int ahead) override;
    void interrupt() override { interrupted_ = 1; }
    void clearInterrupt() override { interrupted_ = 0; }
    void release() override;
    void closeWindow() override;
    bool save(const std::string& path) override;
    void handleEvents(const std::string& title) override;
    void toggleFullScreen() override;

private:
    // Stops the steps composed ahead and forgets them. With `rewind`, the sources they
    // moved on are to be put back before the next step; otherwise the caller moves them.
    void dropAhead(bool rewind);
    // Moves the sources that steps cut short had moved on back to where the first of
    // them began; false when interrupted before all were back.
    bool rewindCutSteps();
    bool interrupted() const { return interrupted_.load() != 0; }
    // Lets the window handle its events for 1 ms and hands a key pressed to the session.
    void handleWindowEvents();
    // OpenCV's mouse callback; `userdata` is the screen.
    static void OnMouse(int event, int x, int y, int flags, void* userdata);

    // How many steps are composed ahead of the one shown, at most.
    static constexpr int kStepsAhead = 3;

    CellSlots slots_;
    TableParams table_;
    TableLayout layout_;
    double stretch_ = kNoStretch;
    // A command waiting: makes the moves of the loop's own thread pass over the cells
    // they have not begun, and the wait for a step give up.
    std::atomic<int> interrupted_{0};
    std::vector<double> rewindTo_;  // each source's next frame where the cut steps began
    bool rewindPending_ = false;
    StepsAhead ahead_{slots_, kStepsAhead};  // after slots_, which it composes from
    std::string windowTitle_;  // empty while no window is shown
    bool windowShown_ = false;
    void* windowHandle_ = nullptr;  // OpenCV's window, while shown
    PresenterSession* session_ = nullptr;
};

}  // namespace quiltor

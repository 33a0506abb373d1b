#pragma once
// The presenter's table on screen: one source per cell, the canvas, and the OpenCV
// window titled with the video's path.

#include <future>
#include <string>

#include <opencv2/core.hpp>

#include "compositor/cell_slots.h"
#include "gridpresenter/presenter_session.h"

namespace quiltor {

class OpenCvScreen final : public PresenterScreen {
public:
    ~OpenCvScreen() override;
    // Mouse events in the window go to `session`'s click.
    void attach(PresenterSession* session) { session_ = session; }

    double open(const std::string& path, const TableParams& table, const TableLayout& layout,
                double stretch) override;
    void reposition(const std::function<double(int)>& targetFrame) override;
    void showStep(const std::string& title, bool composeNext) override;
    void release() override;
    void closeWindow() override;
    bool save(const std::string& path) override;
    void handleEvents(const std::string& title) override;

private:
    // Waits for a step composed ahead and forgets it: its sources are moved anew.
    void dropPrepared();
    void composeInto(int canvas);

    CellSlots slots_;
    TableParams table_;
    TableLayout layout_;
    double stretch_ = kNoStretch;
    // Two canvases: the next step is composed into one while the other is shown.
    cv::Mat canvases_[2];
    int shown_ = 0;
    std::future<void> next_;  // composing canvases_[1 - shown_]
    std::string windowTitle_;  // empty while no window is shown
    bool windowShown_ = false;
    PresenterSession* session_ = nullptr;
};

}  // namespace quiltor

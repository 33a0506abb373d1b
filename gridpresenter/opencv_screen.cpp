#include "opencv_screen.h"

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include "compositor/canvas.h"

namespace quiltor {

namespace {

void OnMouse(int event, int x, int y, int /*flags*/, void* userdata) {
    if (auto* session = static_cast<PresenterSession*>(userdata)) session->click(event, x, y);
}

}  // namespace

OpenCvScreen::~OpenCvScreen() { dropPrepared(); }

double OpenCvScreen::open(const std::string& path, const TableParams& table, const TableLayout& layout,
                          double stretch) {
    dropPrepared();
    table_ = table;
    layout_ = layout;
    stretch_ = stretch;
    slots_.openAll(path, table.cellCount());
    for (cv::Mat& canvas : canvases_) canvas = PrepareCanvas(table.WIDTH, table.HEIGHT, table.BORDER_COLOR);
    shown_ = 0;
    const CellSlot& first = slots_.slot(0);
    return first.source && first.source->isOpened() ? first.source->facts().fps : 0;
}

void OpenCvScreen::reposition(const std::function<double(int)>& targetFrame) {
    dropPrepared();
    slots_.repositionAll(targetFrame);
}

void OpenCvScreen::composeInto(int canvas) {
    slots_.composeAll(table_, layout_, canvases_[canvas], table_.Speed, {}, stretch_);
}

void OpenCvScreen::dropPrepared() {
    if (next_.valid()) next_.get();
}

void OpenCvScreen::showStep(const std::string& title, bool composeNext) {
    if (next_.valid())
        next_.get();
    else
        composeInto(1 - shown_);
    shown_ = 1 - shown_;
    // The decoders work on the next step while this one is shown and the window waits.
    if (composeNext) next_ = std::async(std::launch::async, [this, canvas = 1 - shown_] { composeInto(canvas); });
    cv::imshow(title, canvases_[shown_]);
    if (!windowShown_) cv::setMouseCallback(title, OnMouse, session_);
    windowTitle_ = title;
    windowShown_ = true;
    cv::waitKey(1);
}

void OpenCvScreen::release() {
    dropPrepared();
    slots_.releaseAll();
}

void OpenCvScreen::closeWindow() {
    if (!windowShown_) return;
    cv::destroyWindow(windowTitle_);
    windowShown_ = false;
    windowTitle_.clear();
}

bool OpenCvScreen::save(const std::string& path) {
    try {
        return cv::imwrite(path, canvases_[shown_]);
    } catch (const cv::Exception&) {
        return false;  // an extension the writer does not know
    }
}

void OpenCvScreen::handleEvents(const std::string& title) {
    // The callback is set when the window is made by the first shown step.
    if (!windowShown_ || title != windowTitle_) return;
    cv::waitKey(1);
}

}  // namespace quiltor

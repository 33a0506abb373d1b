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

double OpenCvScreen::open(const std::string& path, const TableParams& table, const TableLayout& layout,
                          double stretch) {
    table_ = table;
    layout_ = layout;
    stretch_ = stretch;
    slots_.openAll(path, table.cellCount());
    canvas_ = PrepareCanvas(table.WIDTH, table.HEIGHT, table.BORDER_COLOR);
    const CellSlot& first = slots_.slot(0);
    return first.source && first.source->isOpened() ? first.source->facts().fps : 0;
}

void OpenCvScreen::reposition(const std::function<double(int)>& targetFrame) { slots_.repositionAll(targetFrame); }

void OpenCvScreen::showStep(const std::string& title) {
    slots_.composeAll(table_, layout_, canvas_, table_.Speed, {}, stretch_);
    cv::imshow(title, canvas_);
    if (!windowShown_) cv::setMouseCallback(title, OnMouse, session_);
    windowTitle_ = title;
    windowShown_ = true;
    cv::waitKey(1);
}

void OpenCvScreen::release() { slots_.releaseAll(); }

void OpenCvScreen::closeWindow() {
    if (!windowShown_) return;
    cv::destroyWindow(windowTitle_);
    windowShown_ = false;
    windowTitle_.clear();
}

bool OpenCvScreen::save(const std::string& path) {
    try {
        return cv::imwrite(path, canvas_);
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

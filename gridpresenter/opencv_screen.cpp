#include "opencv_screen.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

#include <opencv2/highgui.hpp>
#include <opencv2/highgui/highgui_c.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "compositor/canvas.h"
#include "compositor/picture_file.h"

namespace quiltor {

namespace {

// A press in OpenCV's Qt window gives the keyboard to the picture inside it, which keeps
// the arrows to scroll itself; OpenCV reads the keys on the window around it, which
// takes them back. Qt 5's ABI is frozen, so the name is stable; under another backend
// it is missing and nothing is done.
void GiveKeysBackToWindow(void* window) {
    using SetFocus = void (*)(void* widget, int reason);
    static const auto setFocus =
        reinterpret_cast<SetFocus>(dlsym(RTLD_DEFAULT, "_ZN7QWidget8setFocusEN2Qt11FocusReasonE"));
    constexpr int kOtherFocusReason = 7;
    if (setFocus && window) setFocus(window, kOtherFocusReason);
}

}  // namespace

void OpenCvScreen::OnMouse(int event, int x, int y, int /*flags*/, void* userdata) {
    auto* screen = static_cast<OpenCvScreen*>(userdata);
    if (event == cv::EVENT_LBUTTONDOWN || event == cv::EVENT_RBUTTONDOWN || event == cv::EVENT_MBUTTONDOWN)
        GiveKeysBackToWindow(screen->windowHandle_);
    if (screen->session_) screen->session_->click(event, x, y);
}

OpenCvScreen::OpenCvScreen() = default;

OpenCvScreen::~OpenCvScreen() { dropAhead(false); }

double OpenCvScreen::open(const std::string& path, const TableParams& table, const TableLayout& layout,
                          double stretch, double lastFrame) {
    dropAhead(false);
    clearInterrupt();  // opening is never cut short
    table_ = table;
    layout_ = layout;
    stretch_ = stretch;
    slots_.openAll(path, table.cellCount());
    const CellSlot& first = slots_.slot(0);
    const std::int64_t frames = first.source && first.source->isOpened() ? first.source->facts().frameCount : 0;
    slots_.endRangeAt(frames > 0 ? std::min(lastFrame, static_cast<double>(frames - 1)) : lastFrame);
    ahead_.reset(PrepareCanvas(table.WIDTH, table.HEIGHT, table.BORDER_COLOR), [this](cv::Mat& canvas) {
        slots_.composeAll(table_, layout_, canvas, table_.Speed, {}, stretch_);
    });
    return first.source && first.source->isOpened() ? first.source->facts().fps : 0;
}

bool OpenCvScreen::reposition(const std::function<double(int)>& targetFrame) {
    dropAhead(false);  // every source moves anyway
    slots_.repositionAll(targetFrame);
    return !interrupted();
}

void OpenCvScreen::dropAhead(bool rewind) {
    std::optional<std::vector<double>> start = ahead_.drop();
    slots_.stopWhen(&interrupted_);
    if (!rewind) {
        rewindPending_ = false;
    } else if (start && !rewindPending_) {
        // Steps cut short again while a rewind is pending began where it leads back to.
        rewindTo_ = std::move(*start);
        rewindPending_ = true;
    }
}

bool OpenCvScreen::rewindCutSteps() {
    if (!rewindPending_) return true;
    // Cells the cut steps never began still stand at their start; only the others move,
    // in parallel as every move of the sources is. One cut short again stays pending.
    tbb::parallel_for(tbb::blocked_range<int>(0, slots_.count(), 1), [&](const tbb::blocked_range<int>& cells) {
        for (int k = cells.begin(); k != cells.end(); ++k) {
            CellSlot& slot = slots_.slot(k);
            if (interrupted() || !slot.source || slot.nextFrame == rewindTo_[k]) continue;
            slot.nextFrame = rewindTo_[k];
            slot.source->setPosition(slot.nextFrame);
        }
    });
    if (interrupted()) return false;
    rewindPending_ = false;
    return true;
}

bool OpenCvScreen::showStep(const std::string& title, int ahead) {
    if (!rewindCutSteps()) return false;
    // A canvas cut short is never shown: the wait gives up, and the steps are dropped.
    if (!ahead_.showNext(ahead, [this] { return interrupted(); })) {
        dropAhead(true);
        return false;
    }
    if (!windowShown_) {
        // A plain window: no tool bar (whose Ctrl+P and Ctrl+S would shadow the desktop
        // program's), no status line with the pixel under the pointer, no context menu.
        // Resizable and full-screen capable, the table keeping its proportions.
        cv::namedWindow(title, cv::WINDOW_NORMAL | cv::WINDOW_KEEPRATIO | cv::WINDOW_GUI_NORMAL);
        cv::resizeWindow(title, ahead_.shown().cols, ahead_.shown().rows);
        windowHandle_ = cvGetWindowHandle(title.c_str());
    }
    cv::imshow(title, ahead_.shown());
    if (!windowShown_) cv::setMouseCallback(title, OnMouse, this);
    windowTitle_ = title;
    windowShown_ = true;
    handleWindowEvents();
    return true;
}

void OpenCvScreen::handleWindowEvents() {
    // The arrows come as their key symbols, hence waitKeyEx rather than waitKey.
    const int code = cv::waitKeyEx(1);
    if (code != -1 && session_) session_->key(code);
}

void OpenCvScreen::toggleFullScreen() {
    if (!windowShown_) return;
    const bool full =
        cv::getWindowProperty(windowTitle_, cv::WND_PROP_FULLSCREEN) == static_cast<double>(cv::WINDOW_FULLSCREEN);
    cv::setWindowProperty(windowTitle_, cv::WND_PROP_FULLSCREEN, full ? cv::WINDOW_NORMAL : cv::WINDOW_FULLSCREEN);
}

void OpenCvScreen::release() {
    dropAhead(false);
    slots_.releaseAll();
}

void OpenCvScreen::closeWindow() {
    if (!windowShown_) return;
    cv::destroyWindow(windowTitle_);
    windowShown_ = false;
    windowHandle_ = nullptr;
    windowTitle_.clear();
}

bool OpenCvScreen::save(const std::string& path) {
    const auto why = WritePictureFile(path, ahead_.shown());
    if (why) std::fprintf(stderr, "GridPresenter: %s\n", why->c_str());
    return !why;
}

void OpenCvScreen::handleEvents(const std::string& title) {
    // The callback is set when the window is made by the first shown step.
    if (!windowShown_ || title != windowTitle_) return;
    handleWindowEvents();
}

}  // namespace quiltor

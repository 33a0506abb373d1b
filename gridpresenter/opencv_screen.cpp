#include "opencv_screen.h"

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "compositor/canvas.h"

namespace quiltor {

namespace {

void OnMouse(int event, int x, int y, int /*flags*/, void* userdata) {
    if (auto* session = static_cast<PresenterSession*>(userdata)) session->click(event, x, y);
}

}  // namespace

OpenCvScreen::OpenCvScreen() { slots_.stopWhen(&interrupted_); }

OpenCvScreen::~OpenCvScreen() { dropPrepared(); }

double OpenCvScreen::open(const std::string& path, const TableParams& table, const TableLayout& layout,
                          double stretch) {
    dropPrepared();
    clearInterrupt();  // opening is never cut short
    rewindPending_ = false;
    table_ = table;
    layout_ = layout;
    stretch_ = stretch;
    slots_.openAll(path, table.cellCount());
    for (cv::Mat& canvas : canvases_) canvas = PrepareCanvas(table.WIDTH, table.HEIGHT, table.BORDER_COLOR);
    shown_ = 0;
    const CellSlot& first = slots_.slot(0);
    return first.source && first.source->isOpened() ? first.source->facts().fps : 0;
}

bool OpenCvScreen::reposition(const std::function<double(int)>& targetFrame) {
    dropPrepared();
    rewindPending_ = false;  // every source moves anyway
    slots_.repositionAll(targetFrame);
    return !interrupted();
}

void OpenCvScreen::composeInto(int canvas) {
    stepStart_.resize(slots_.count());
    for (int k = 0; k < slots_.count(); ++k) stepStart_[k] = slots_.slot(k).nextFrame;
    slots_.composeAll(table_, layout_, canvases_[canvas], table_.Speed, {}, stretch_);
}

bool OpenCvScreen::rewindCutStep() {
    if (!rewindPending_) return true;
    // Cells the cut step never began still stand at its start; only the others move,
    // in parallel as every move of the sources is. One cut short again stays pending.
    tbb::parallel_for(tbb::blocked_range<int>(0, slots_.count(), 1), [&](const tbb::blocked_range<int>& cells) {
        for (int k = cells.begin(); k != cells.end(); ++k) {
            CellSlot& slot = slots_.slot(k);
            if (interrupted() || !slot.source || slot.nextFrame == stepStart_[k]) continue;
            slot.nextFrame = stepStart_[k];
            slot.source->setPosition(slot.nextFrame);
        }
    });
    if (interrupted()) return false;
    rewindPending_ = false;
    return true;
}

void OpenCvScreen::dropPrepared() {
    if (!next_.valid()) return;
    // The sources it moved on are moved again by whoever drops it.
    dropping_ = 1;
    next_.get();
    dropping_ = 0;
    slots_.stopWhen(&interrupted_);
}

bool OpenCvScreen::showStep(const std::string& title, bool composeNext) {
    if (next_.valid()) {
        while (next_.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
            if (!interrupted()) continue;
            dropPrepared();
            rewindPending_ = true;
            return false;
        }
        next_.get();
        slots_.stopWhen(&interrupted_);
    } else {
        if (!rewindCutStep()) return false;
        composeInto(1 - shown_);
        // A canvas the loops may have cut short is never shown.
        if (interrupted()) {
            rewindPending_ = true;
            return false;
        }
    }
    shown_ = 1 - shown_;
    // The decoders work on the next step while this one is shown and the window waits.
    if (composeNext) {
        slots_.stopWhen(&dropping_);
        next_ = std::async(std::launch::async, [this, canvas = 1 - shown_] { composeInto(canvas); });
    }
    cv::imshow(title, canvases_[shown_]);
    if (!windowShown_) cv::setMouseCallback(title, OnMouse, session_);
    windowTitle_ = title;
    windowShown_ = true;
    cv::waitKey(1);
    return true;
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

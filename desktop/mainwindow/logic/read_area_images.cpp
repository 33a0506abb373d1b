#include "mainwindow/logic/read_area_images.h"

namespace quiltor::desktop {

namespace {

// The hand-over of one show step; shared with the posted step, which may run after
// the reader has gone.
struct Handover {
    std::mutex lock;
    std::condition_variable done;
    bool ran = false;
    bool dropped = false;
};

}  // namespace

ReadAreaImages::ReadAreaImages(AreaSelection& area, PostToWindow post, ShowSteps show)
    : area_(area), post_(std::move(post)), show_(std::move(show)), thread_([this] { Run(); }) {}

ReadAreaImages::~ReadAreaImages() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ReadAreaImages::Wake(const std::string& path) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        pending_ = path;
    }
    changed_.notify_all();
}

int ReadAreaImages::PassesDone() const {
    std::lock_guard<std::mutex> hold(lock_);
    return passesDone_;
}

void ReadAreaImages::Run() {
    while (true) {
        std::string path;
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [this] { return stopping_ || pending_.has_value(); });
            if (stopping_) return;
            path = std::move(*pending_);
            pending_.reset();
        }
        Pass(path);
        std::lock_guard<std::mutex> hold(lock_);
        ++passesDone_;
    }
}

void ReadAreaImages::Pass(const std::string& path) {
    // A failed open has shown its message; the reads still go on, as they would show
    // whatever the link had open before.
    area_.Open(path);
    const int count = area_.FrameCount();
    if (Stopping()) return;
    area_.ReadFrame(0);
    if (!ShowOnWindow(show_.showBegin)) return;
    area_.ReadFrame(count - 1);
    if (!ShowOnWindow(show_.showEnd)) return;
    area_.ReadFrame(count / 2);
    ShowOnWindow(show_.showCurrent);
}

bool ReadAreaImages::Stopping() const {
    std::lock_guard<std::mutex> hold(lock_);
    return stopping_;
}

bool ReadAreaImages::ShowOnWindow(const Step& step) {
    auto handover = std::make_shared<Handover>();
    post_([handover, step] {
        {
            std::lock_guard<std::mutex> hold(handover->lock);
            if (handover->dropped) return;
        }
        if (step) step();
        std::lock_guard<std::mutex> hold(handover->lock);
        handover->ran = true;
        handover->done.notify_all();
    });
    // Waits for the window, looking every 50 ms whether the reader is ending.
    std::unique_lock<std::mutex> hold(handover->lock);
    while (!handover->ran) {
        if (handover->done.wait_for(hold, std::chrono::milliseconds(50), [&] { return handover->ran; })) break;
        std::lock_guard<std::mutex> state(lock_);
        if (stopping_) {
            handover->dropped = true;
            return false;
        }
    }
    return true;
}

}  // namespace quiltor::desktop

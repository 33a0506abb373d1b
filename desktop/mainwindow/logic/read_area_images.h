#pragma once
// ReadAreaImages: the thread that fetches a newly chosen file's three thumbnails.
// Each wake-up makes one pass: open the file on the main link, read frame 0, the last
// frame and the middle one, and after each read hand its show step to the window's
// thread and wait until it has run. A wake-up that arrives during a pass is kept, so
// another pass follows and the thumbnails end on the latest file.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "mainwindow/logic/area_selection.h"

namespace quiltor::desktop {

class ReadAreaImages {
public:
    using Step = std::function<void()>;
    // Queues a step on the window's thread and returns at once.
    using PostToWindow = std::function<void(Step)>;
    struct ShowSteps {
        Step showBegin;
        Step showEnd;
        Step showCurrent;
    };

    ReadAreaImages(AreaSelection& area, PostToWindow post, ShowSteps show);
    // Ends the thread: a pass under way stops after its current exchange, and a show
    // step not yet run is dropped.
    ~ReadAreaImages();
    ReadAreaImages(const ReadAreaImages&) = delete;
    ReadAreaImages& operator=(const ReadAreaImages&) = delete;

    // Asks for a pass over `path`.
    void Wake(const std::string& path);
    // Passes finished so far (for tests and the benchmark).
    int PassesDone() const;

private:
    void Run();
    void Pass(const std::string& path);
    // Runs `step` on the window's thread; false when the reader is ending.
    bool ShowOnWindow(const Step& step);
    bool Stopping() const;

    AreaSelection& area_;
    PostToWindow post_;
    ShowSteps show_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::optional<std::string> pending_;
    bool stopping_ = false;
    int passesDone_ = 0;
    std::thread thread_;
};

}  // namespace quiltor::desktop

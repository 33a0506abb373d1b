#include "gridpresenter/presenter_session.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/file_identity.h"
#include "gridpresenter/window_keys.h"

namespace quiltor {

namespace {

constexpr int kIdleSleepMs = 50;    // after a poll while not playing
constexpr int kEndedSleepMs = 100;  // "play" with nothing left to step
// A long PAUSE is slept in slices this short, with a look at the mailbox after
// each, so that a command sent meanwhile acts at once rather than after the pause.
constexpr int kPauseSliceMs = 20;
// A wait for the next step this long lets the window handle its events first.
constexpr auto kEventsWorth = std::chrono::milliseconds(2);
// How often the block is looked at while a step or a move of the sources runs.
constexpr auto kWatchInterval = std::chrono::milliseconds(5);
// A "position" is answered after this long even when the sources are still moving:
// the next step finishes moving them.
constexpr int kPositionBudgetMs = 500;
// The steps the screen is told it may compose ahead, at most.
constexpr std::int64_t kMostStepsAhead = 8;

}  // namespace

// A thread that watches the command block while the loop is busy in a screen call,
// and interrupts the screen when a command arrives that cannot wait for the call. It
// lives as long as the session and sleeps while not armed.
class CommandWatch {
public:
    CommandWatch(PresenterPort& port, PresenterScreen& screen)
        : port_(port), screen_(screen), thread_([this] { run(); }) {}
    ~CommandWatch() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    CommandWatch(const CommandWatch&) = delete;
    CommandWatch& operator=(const CommandWatch&) = delete;

    void arm(const std::string& standing, bool playing, std::optional<int> budgetMs) {
        {
            std::lock_guard lock(mutex_);
            armed_ = true;
            standing_ = standing;
            playing_ = playing;
            deadline_ = budgetMs ? Clock::now() + std::chrono::milliseconds(*budgetMs) : Clock::time_point::max();
        }
        wake_.notify_one();
    }
    // Once this returns the watch acts no more, until armed again.
    void disarm() {
        std::lock_guard lock(mutex_);
        armed_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;

    void run() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (!armed_) {
                wake_.wait(lock);
                continue;
            }
            wake_.wait_for(lock, kWatchInterval);
            if (!armed_ || quit_) continue;
            if (Clock::now() >= deadline_ || commandWaits()) {
                screen_.interrupt();
                armed_ = false;
            }
        }
    }

    bool commandWaits() {
        const std::string text = port_.peek();
        if (text == standing_) return false;
        // While playing, "play" again and our own "OK" change nothing, and a "pause"
        // only has to be acknowledged: the step under way began before it.
        if (playing_ && (text == "play" || text == "OK")) return false;
        if (playing_ && text == "pause") {
            // A text read while its writer is still at it may merely begin with "pause".
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (port_.peek() == "pause") port_.acknowledge();
            return false;
        }
        return true;
    }

    PresenterPort& port_;
    PresenterScreen& screen_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    bool armed_ = false;
    std::string standing_;
    bool playing_ = false;
    Clock::time_point deadline_;
    std::thread thread_;  // last: it starts once the members above exist
};


PresenterSession::PresenterSession(PresenterPort& port, PresenterScreen& screen, PresenterEffects effects)
    : port_(port), screen_(screen), effects_(std::move(effects)), clock_(effects_.now) {}

PresenterSession::~PresenterSession() = default;

bool PresenterSession::runOnce() {
    steppedThisLoop_ = false;
    const std::string text = port_.poll();
    if (handshake_.isNew(text)) {
        if (ipc::MatchPresenterCommand(text) == ipc::PresenterCommand::Exit) {
            if (opened_) screen_.release();
            opened_ = false;
            return false;
        }
        dispatch(text);
    }
    handshake_.finish(text);
    if (text == "play") {
        // A pace holds the rate itself: PAUSE belongs to tables stepped as fast as they can.
        if (pauseMs_ > 0 && !clock_.paced()) pauseWhile(text);
    } else {
        // Not playing (paused, sought, anything else): the next step starts a new run.
        clock_.restart();
        effects_.sleepMs(kIdleSleepMs);
    }
    // A step already let the window handle its events for 1 ms in this loop.
    if (opened_ && !steppedThisLoop_) screen_.handleEvents(videoName_);
    return true;
}

void PresenterSession::pauseWhile(const std::string& text) {
    for (int left = pauseMs_; left > 0; left -= kPauseSliceMs) {
        effects_.sleepMs(std::min(left, kPauseSliceMs));
        if (port_.poll() != text) return;
    }
}

void PresenterSession::dispatch(const std::string& text) {
    using ipc::PresenterCommand;
    const PresenterCommand command = ipc::MatchPresenterCommand(text);
    switch (command) {
    case PresenterCommand::Close:
        screen_.closeWindow();
        port_.acknowledge();
        closeTable();
        break;
    case PresenterCommand::SaveImage: {
        effects_.print("!OPENED\n");
        const std::string path(ipc::CommandArgument(text, command));
        // Never over the table's own video; reported only when the picture was really written.
        if (opened_ && SameFile(path, videoName_)) {
            effects_.warn("GridPresenter: the picture " + path + " is the input video " + videoName_ +
                          " itself; it is left untouched\n");
        } else if (opened_ && screen_.save(path)) {
            effects_.print("save_image " + path + "\n");
        }
        port_.acknowledge();
        break;
    }
    case PresenterCommand::Position:
        position_ = ipc::ParsePositionArgument(text);
        if (opened_) watched([this] { return placeSources(); }, text, false, kPositionBudgetMs);
        // A command that cut the move short stands in the block now: it is not to be
        // overwritten, and the sender of "position" already sees its text changed.
        if (port_.poll() == text) port_.acknowledge();
        break;
    case PresenterCommand::Pace:
        pace_ = ipc::ParsePaceArgument(text);
        setRate();
        port_.acknowledge();
        break;
    case PresenterCommand::Pause:
        port_.acknowledge();
        break;
    case PresenterCommand::Play:
        play();
        break;
    case PresenterCommand::Open:
        open(text);
        port_.acknowledge();
        break;
    case PresenterCommand::Exit:
    case PresenterCommand::None:
        break;
    }
}

void PresenterSession::closeTable() {
    if (opened_) screen_.release();
    opened_ = false;
}

void PresenterSession::open(const std::string& text) {
    const ipc::OpenCommand command = ipc::ParseOpenCommand(text);
    const std::string videoName = command.videoName.value_or(videoName_);
    effects_.print(ParameterDump(command, videoName));

    // A table beyond the limits would overrun the layout or divide by zero: refused,
    // and still acknowledged so the sender does not wait for nothing. It changes
    // nothing: the table, the path and the pause stay those of the last good "open".
    if (auto why = WhyOpenIsRefused(command)) {
        effects_.warn("GridPresenter: no table opened: " + *why + "\n");
        return;
    }
    if (opened_) {
        screen_.release();
        screen_.closeWindow();
        opened_ = false;
    }
    pauseMs_ = command.pause;
    pace_ = command.pace;
    videoName_ = videoName;
    table_ = TableFromOpen(command);
    range_ = RangeFromOpen(command);
    layout_ = ComputeLayout(table_);
    fps_ = screen_.open(videoName_, table_, layout_, range_.blockLen(), range_.lastFrame(table_.Speed));
    position_ = 0;
    prevBlock_.reset();
    opened_ = true;
    setRate();
    clock_.restart();
}

void PresenterSession::setRate() {
    // A video without a rate, or a table without a step, has no pace: as fast as it can.
    const bool known = opened_ && fps_ > 0 && table_.Speed > 0;
    clock_.setRate(known ? pace_ * fps_ / table_.Speed : 0);
}

bool PresenterSession::waitForStep() {
    bool eventsHandled = false;
    for (;;) {
        const auto left = clock_.untilDue();
        if (left <= std::chrono::nanoseconds::zero()) return true;
        // The window stays live while the next step waits; its events take a millisecond.
        if (opened_ && !eventsHandled && left > kEventsWorth) {
            screen_.handleEvents(videoName_);
            eventsHandled = true;
            continue;
        }
        eventsHandled = false;
        // Whole milliseconds, rounded up: a step is never shown before it is due.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        effects_.sleepMs(static_cast<int>(std::min<std::int64_t>(ms, kPauseSliceMs)));
        if (port_.poll() != "play") return false;
    }
}

bool PresenterSession::placeSources() {
    const std::int64_t position = position_;
    if (!screen_.reposition([this, position](int cell) { return range_.targetFrame(position, cell); })) {
        prevBlock_.reset();  // partly moved: the next step moves them all again
        return false;
    }
    prevBlock_ = range_.blockIndex(position);
    return true;
}

bool PresenterSession::watched(const std::function<bool()>& work, const std::string& standing, bool playing,
                               std::optional<int> budgetMs) {
    screen_.clearInterrupt();
    if (!watch_) watch_ = std::make_unique<CommandWatch>(port_, screen_);
    watch_->arm(standing, playing, budgetMs);
    struct Disarm {
        CommandWatch& watch;
        ~Disarm() { watch.disarm(); }
    } disarm{*watch_};
    return work();
}

void PresenterSession::play() {
    // With no table (never opened, or closed) there is nothing to step.
    if (!opened_ || position_ >= range_.stepCount()) {
        effects_.sleepMs(kEndedSleepMs);
        return;
    }
    if (!waitForStep()) return;
    port_.writePosition(static_cast<long>(position_), static_cast<long>(range_.stepCount()));
    const std::int64_t block = range_.blockIndex(position_);
    const std::int64_t next = position_ + 1;
    const int ahead = static_cast<int>(range_.stepsOnInBlock(position_, kMostStepsAhead));
    const bool made = watched(
        [&] {
            if (block != prevBlock_ && !placeSources()) return false;
            return screen_.showStep(videoName_, ahead);
        },
        "play", true);
    // A step cut short by a command counts as not made: the next "play" makes it.
    if (!made) return;
    clock_.stepped();
    steppedThisLoop_ = true;
    prevBlock_ = block;
    position_ = next;
}

void PresenterSession::click(int eventCode, int x, int y) {
    if (!opened_) return;
    if (eventCode != ipc::kLeftButtonPressed && eventCode != ipc::kRightButtonPressed &&
        eventCode != ipc::kMiddleButtonPressed)
        return;
    const std::optional<int> cell = CellAt(layout_, x, y);
    if (!cell) return;
    const double t = ClickTime(range_, *cell, position_, fps_);
    effects_.print(ClickLine(*cell, x, y, t));
    port_.writeClick(static_cast<long>(position_), static_cast<long>(range_.stepCount()), t, eventCode);
}

void PresenterSession::key(int code) {
    if (!opened_) return;
    const WindowKey key = WindowKeyOf(code);
    // Full screen is the window's own business; the other keys are the desktop
    // program's, which acts on them as on its own.
    if (key.fullScreen) screen_.toggleFullScreen();
    if (key.reported) port_.writeKey(*key.reported);
}

}  // namespace quiltor

#include "gridpresenter/presenter_session.h"

#include <algorithm>

namespace quiltor {

namespace {

constexpr int kIdleSleepMs = 50;    // after a poll while not playing
constexpr int kEndedSleepMs = 100;  // "play" with nothing left to step
// A long PAUSE is slept in slices this short, with a look at the mailbox after
// each, so that a command sent meanwhile acts at once rather than after the pause.
constexpr int kPauseSliceMs = 20;

}  // namespace

PresenterSession::PresenterSession(PresenterPort& port, PresenterScreen& screen, PresenterEffects effects)
    : port_(port), screen_(screen), effects_(std::move(effects)) {}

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
        if (pauseMs_ > 0) pauseWhile(text);
    } else {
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
        // Reported only when the picture was really written.
        if (opened_ && screen_.save(path)) effects_.print("save_image " + path + "\n");
        port_.acknowledge();
        break;
    }
    case PresenterCommand::Position:
        position_ = ipc::ParsePositionArgument(text);
        if (opened_) reposition();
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
    videoName_ = videoName;
    table_ = TableFromOpen(command);
    range_ = RangeFromOpen(command);
    layout_ = ComputeLayout(table_);
    fps_ = screen_.open(videoName_, table_, layout_, range_.blockLen());
    position_ = 0;
    prevBlock_.reset();
    opened_ = true;
}

void PresenterSession::reposition() {
    const std::int64_t position = position_;
    screen_.reposition([this, position](int cell) { return range_.targetFrame(position, cell); });
    prevBlock_ = range_.blockIndex(position);
}

void PresenterSession::play() {
    // With no table (never opened, or closed) there is nothing to step.
    if (!opened_ || position_ >= range_.stepCount()) {
        effects_.sleepMs(kEndedSleepMs);
        return;
    }
    port_.writePosition(static_cast<long>(position_), static_cast<long>(range_.stepCount()));
    const std::int64_t block = range_.blockIndex(position_);
    if (block != prevBlock_) reposition();
    const std::int64_t next = position_ + 1;
    screen_.showStep(videoName_, next < range_.stepCount() && range_.blockIndex(next) == block);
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

}  // namespace quiltor

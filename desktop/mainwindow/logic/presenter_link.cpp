#include "mainwindow/logic/presenter_link.h"

#include <algorithm>

#include "ipc/presenter_protocol.h"
#include "mainwindow/logic/table_size.h"

namespace quiltor::desktop {

PresenterLink::PresenterLink(PresenterLinkOptions options, PresenterChannel& channel, ProcessStarter& starter,
                             Waiter& waiter, PlaybackView& view, MessageSink& messages, AreaControl& area)
    : options_(std::move(options)),
      channel_(channel),
      starter_(starter),
      waiter_(waiter),
      view_(view),
      messages_(messages),
      area_(area) {}

int PresenterLink::Send(const std::string& text) {
    return RunBeside(waiter_, [this, &text] {
        std::lock_guard<std::mutex> hold(sendLock_);
        return channel_.Send(text);
    });
}

void PresenterLink::Play() {
    const int count = view_.FileCount();
    if (count == 0) return;
    if (view_.SourcePlayerShowing()) view_.PauseSourcePlayer();
    if (channel_.IsRunning() && open_ && paused_) {
        Send("play");
        paused_ = false;
        return;
    }
    // The presenter would refuse it too, but only on its own console.
    if (auto why = WhyTableTooLarge(view_.Settings(), view_.SourceSize())) {
        messages_.ShowMessage("Error open");
        messages_.ShowMessage(*why);
        return;
    }
    if (!channel_.IsRunning()) {
        starter_.StartDetached(options_.programDirectory + "/" + kPresenterProgram, {});
        waiter_.Wait(options_.startWait);
        // A presenter that needs longer than that to make its mailbox (a loaded machine,
        // a cold start) is waited for a little, so the first Play does not fail.
        for (auto waited = options_.startWait; !channel_.IsRunning() && waited < options_.startLimit;
             waited += options_.startSlice)
            waiter_.Wait(options_.startSlice);
    }

    const PlayerSettings& settings = view_.Settings();
    const FrameSize source = view_.SourceSize();
    const FrameSize output = EffectiveOutputSize(settings, source.width, source.height);
    const int index = view_.CurrentIndex();
    const std::string file = index >= 0 && index < count ? view_.FileAt(index) : std::string();

    const AreaSelection& area = area_.Selection();
    ipc::OpenCommand open;
    open.framesBegin = area.BeginFrame();
    open.framesEnd = area.EndFrame();
    open.cols = settings.columns;
    open.rows = settings.rows;
    open.width = output.width;
    open.height = output.height;
    open.blocks = settings.blocks;
    open.rotate = settings.rotation;
    open.hmirror = settings.mirrorLeftRight ? 1 : 0;
    open.vmirror = settings.mirrorUpDown ? 1 : 0;
    open.speed = settings.frameStep;
    open.border = settings.borderWidth;
    open.borderColor = settings.borderColor;
    open.pause = settings.pause;
    open.stamp = settings.timeStamp ? 1 : 0;
    open.pace = ipc::KeptPace(settings.pace);
    open.videoName = file;
    const std::string line = ipc::FormatOpenCommand(open);
    if (line.size() > ipc::kMaxCommandText) {
        // A cut path would open another file: nothing is sent.
        messages_.ShowMessage("Error open");
        messages_.ShowMessage("The path of the video is too long for GridPresenter: the open line takes " +
                              std::to_string(line.size()) + " characters, at most " +
                              std::to_string(ipc::kMaxCommandText) + " fit. " + file);
        return;
    }
    playingFile_ = file;
    if (Send(line) != 0) {
        messages_.ShowMessage("Error open");
        messages_.ShowMessage(line);
    }
    // A finished run starts again from the beginning.
    const int position = view_.SliderPosition() < view_.SliderMaximum() ? view_.SliderPosition() : 0;
    if (Send("position " + std::to_string(position)) != 0) messages_.ShowMessage("Error position");
    if (Send("play") != 0) messages_.ShowMessage("Error play");
    open_ = true;
    paused_ = false;
    pollGuard_ = false;
}

void PresenterLink::Pause() {
    if (!open_) return;
    Send("pause");
    paused_ = true;
}

void PresenterLink::PaceChanged() {
    if (!open_) return;
    Send("pace " + std::to_string(ipc::KeptPace(view_.Settings().pace)));
    // Any command ends "play" in the block: a playing table is told to play on.
    if (!paused_) Send("play");
}

void PresenterLink::SeekTenth(int direction) {
    if (!open_) return;
    // The slider spans a cell's share of the stretch, one step a position.
    const int maximum = view_.SliderMaximum();
    const int from = view_.SliderPosition();
    const int to = std::clamp(from + direction * std::max(1, (maximum + 1) / 10), 0, maximum);
    if (to == from) return;
    const bool playing = Playing();
    view_.SetSliderPosition(to);  // seeks, and leaves the table paused there
    if (playing && open_) {
        Send("play");
        paused_ = false;
    }
}

void PresenterLink::LeaveZoom() {
    if (!open_) return;
    Pause();
    ZoomOut();
}

void PresenterLink::Stop() {
    if (!open_) return;
    Send("close");
    open_ = false;
    view_.SetSliderPosition(0);
}

void PresenterLink::Previous() {
    const int count = view_.FileCount();
    if (count == 0) return;
    const int index = view_.CurrentIndex();
    view_.SetCurrentIndex(index < 1 ? count - 1 : index - 1);
    DoubleClick();
}

void PresenterLink::Next() {
    const int count = view_.FileCount();
    if (count == 0) return;
    const int index = view_.CurrentIndex();
    view_.SetCurrentIndex(index < count - 1 ? index + 1 : 0);
    DoubleClick();
}

void PresenterLink::DoubleClick() {
    if (open_ || !paused_) Send("pause");
    // The table plays what the step found: a double click that comes while an earlier
    // choice still waits for MediaProbe plays once that step is done.
    playAwaitsStep_ = true;
    view_.RunSelectionStep([this] {
        playAwaitsStep_ = false;
        // Not under the slider guard: while the table is still open this seeks to 0.
        view_.SetSliderPosition(0);
        open_ = false;
        zoomHistory_.clear();
        Play();
    });
}

void PresenterLink::SliderMoved() {
    if (sliderGuard_ || !open_) return;
    // A move made while a seek waits is kept and sought once that seek is done, so the
    // table ends at the slider's last position.
    if (seekRunning_) {
        seekAgain_ = true;
        return;
    }
    seekRunning_ = true;
    do {
        seekAgain_ = false;
        RunSeek();
    } while (seekAgain_ && open_);
    seekRunning_ = false;
}

void PresenterLink::RunSeek() {
    paused_ = true;
    const int position = view_.SliderPosition();
    Send("position " + std::to_string(position));
    view_.SetOutputCaption("Output frames: " + std::to_string(position) + " from " +
                           std::to_string(view_.SliderMaximum()));
    // GridPresenter draws the frame at the new position and stays paused.
    Send("play");
    waiter_.Wait(options_.seekWait);
    Send("pause");
}

void PresenterLink::MoveSliderGuarded(int position) {
    sliderGuard_ = true;
    view_.SetSliderPosition(position);
    sliderGuard_ = false;
}

void PresenterLink::PollStep() {
    if (pollGuard_) return;
    pollGuard_ = true;
    const auto reading = open_ ? channel_.Read(!paused_) : std::nullopt;
    if (!reading) {
        pollGuard_ = false;
        return;
    }
    if (!paused_ && reading->step && reading->stepCount) {
        outputPosition_ = *reading->step;
        outputTotal_ = *reading->stepCount;
        if (outputTotal_ - 1 != view_.SliderMaximum()) view_.SetSliderMaximum(static_cast<int>(outputTotal_ - 1));
        MoveSliderGuarded(static_cast<int>(outputPosition_));
        view_.SetOutputCaption("Output frames: " + std::to_string(outputPosition_ + 1) + " from " +
                               std::to_string(outputTotal_));
    }
    if (reading->clicked) {
        Pause();
        ActOnPick(reading->clickSeconds, reading->clickCode);
    }
    // Keys pressed in GridPresenter's window do what they do in the tab, through the
    // same actions, so buttons, slider and window never disagree.
    for (ipc::PresenterKey key : reading->keys) view_.Trigger(CommandForKey(key, Playing()));
    pollGuard_ = false;
}

void PresenterLink::ActOnPick(double seconds, int code) {
    switch (code) {
        case ipc::kLeftButtonPressed: {
            const double start = seconds - view_.Settings().shiftBack;
            pickStartTime_ = start < 0 ? 0 : start;
            view_.OpenInSourcePlayer(playingFile_, pickStartTime_);
            break;
        }
        case ipc::kMiddleButtonPressed:
            ZoomInAt(seconds);
            break;
        case ipc::kRightButtonPressed:
            ZoomOut();
            break;
        default:
            break;
    }
}

void PresenterLink::ZoomInAt(double seconds) {
    const AreaSelection& area = area_.Selection();
    const FrameRange now{area.BeginFrame(), area.EndFrame()};
    zoomHistory_.push_back(RangeText(now));
    const PlayerSettings& settings = view_.Settings();
    ApplyArea(ZoomIn(now, seconds, area.Fps(), area.FrameCount(), settings.columns * settings.rows, settings.blocks));
}

void PresenterLink::ZoomOut() {
    const AreaSelection& area = area_.Selection();
    FrameRange range;
    if (zoomHistory_.empty()) {
        const FrameRange whole{0, area.FrameCount() - 1};
        // The whole file already: the pick only paused the table.
        if (area.BeginFrame() == whole.begin && area.EndFrame() == whole.end) return;
        range = whole;
    } else {
        range = ParseRangeText(zoomHistory_.back());
        zoomHistory_.pop_back();
    }
    ApplyArea(range);
}

void PresenterLink::ApplyArea(const FrameRange& range) {
    area_.ApplyArea(range);
    RestartPlayback();
}

void PresenterLink::RestartPlayback() {
    paused_ = false;
    MoveSliderGuarded(0);
    Play();
}

void PresenterLink::EndCheck() {
    // A "play next" that waits for its selection step is not asked for again meanwhile.
    if (endCheckGuard_ || playAwaitsStep_) return;
    endCheckGuard_ = true;
    if (outputPosition_ < 1) {
        view_.SetStatusPanel(5, "");
    } else {
        // A table that stands (paused, ended, stopped) shows no rate rather than its last one.
        view_.SetStatusPanel(5, lastPosition_ < outputPosition_
                                    ? "FPS: " + std::to_string(outputPosition_ - lastPosition_)
                                    : std::string());
        if (outputPosition_ >= outputTotal_ - 1) {
            switch (view_.Settings().endAction) {
                case kEndPlayNext:
                    Next();
                    break;
                case kEndPlayAgain:
                    Send("position 0");
                    Send("play");
                    waiter_.Wait(options_.repeatWait);
                    break;
                default:
                    break;
            }
        }
    }
    lastPosition_ = outputPosition_;
    endCheckGuard_ = false;
}

}  // namespace quiltor::desktop

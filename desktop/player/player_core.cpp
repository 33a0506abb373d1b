#include "player/player_core.h"

#include <string>
#include <utility>

#include "mainwindow/logic/pixel_pump_link.h"
#include "player/sound_graph.h"

namespace quiltor::desktop {

PlayerCore::PlayerCore(FrameLink& link, SoundGraph& sound, PlayerView& view)
    : link_(link), sound_(sound), view_(view), picture_(10, 10, QImage::Format_RGB32) {
    picture_.fill(Qt::black);
    sound_.SetEvents({[this] { soundReady(); }, [] {}, [this](const QString& message) { soundFailed(message); }});
    sound_.SetVolume(VolumeLevel(50));
}

void PlayerCore::Open(const QString& path, double startSeconds) {
    view_.SetCaption(path);
    beginMark_ = -1;
    view_.SetPanel(2, QString());
    view_.SetPanel(3, QString());
    markBarShown_ = false;
    view_.ShowMarkBar(false);
    if (opened_) Stop();
    view_.ShowLive();
    view_.SetTimerRunning(false);

    // The window keeps serving while the pump opens the video; a Pause or Play asked
    // meanwhile (a screen reader's action is not held back) applies to this video.
    opening_ = true;
    pauseAfterOpen_ = false;
    std::string answer;
    int code = link_.EnsureRunning() ? link_.SendCommand("open " + path.toStdString(), answer) : -1;
    // A pump that was ending as the command went (another player window just closed) is
    // gone now: start a new one, once.
    if (code == -1 && link_.EnsureRunning()) code = link_.SendCommand("open " + path.toStdString(), answer);
    opening_ = false;
    // An answer without the video's numbers is PixelPump's refusal (code 1, as a failed read).
    VideoFacts facts = facts_;
    if (code == 0 && ReadVideoFacts(answer, facts) == 0) code = 1;
    if (code != 0) {
        view_.ShowMessage(QStringLiteral("Can't open file. Error code: %1").arg(code));
        return;
    }
    facts_ = facts;
    path_ = path;
    std::string ignored;
    link_.SendCommand("timeout 5", ignored);

    trackMaximum_ = facts_.frames - 1;
    setTrackPosition(PositionOfTime(startSeconds, facts_.frameRate));
    duration_ = facts_.frameRate > 0 ? facts_.frames / facts_.frameRate : 0;
    clock_ = startSeconds;

    opened_ = true;
    paused_ = false;
    tickBusy_ = false;
    view_.SetTimerRunning(true);
    view_.Relayout();
    soundReady_ = false;
    soundHeld_ = true;
    sound_.Start(path);
    if (pauseAfterOpen_) Pause();
}

void PlayerCore::soundReady() {
    if (!opened_) return;
    soundReady_ = true;
    sound_.SetRate(rate_);
    sound_.Seek(SoundUnits(clock_));
    if (!paused_ && !soundHeld_) sound_.Run();
}

void PlayerCore::soundFailed(const QString& message) {
    soundReady_ = false;
    view_.ShowMessage(message);
}

void PlayerCore::setTrackPosition(int position) {
    trackPosition_ = position;
    view_.SetTrackBar(trackPosition_, trackMaximum_);
}

void PlayerCore::Tick() {
    if (!opened_ || tickBusy_) return;
    showClockFrame();
    // After an open the sound waits for the first picture, so that the two start
    // together however long the first frame takes (a pump starting, a seek far).
    if (soundHeld_) {
        soundHeld_ = false;
        if (soundReady_ && !paused_) sound_.Run();
    }
}

void PlayerCore::showClockFrame() {
    if (trackPosition_ >= trackMaximum_) {
        restTimer();
        return;
    }
    tickBusy_ = true;
    if (!paused_) clock_ = soundReady_ ? sound_.Position() * 1e-7 : AdvanceClock(clock_, rate_);
    const int position = TickPosition(clock_, facts_.frameRate, trackMaximum_);
    if (position != trackPosition_) setTrackPosition(position);
    if (trackPosition_ == lastFetched_) {
        tickBusy_ = false;
        if (paused_) restTimer();
        return;
    }
    const int fetching = trackPosition_;
    lastFetched_ = trackPosition_;
    view_.SetPanel(1, CurrentPositionText(clock_));

    std::string answer;
    if (link_.SendCommand("read " + std::to_string(trackPosition_) + " 1", answer) != 0) {
        view_.ShowMessage("Error reading video!");
        return;  // ticks stay busy until the next Open
    }
    if (!answer.empty()) {
        view_.ShowMessage("Error reading video [2]!");
        return;
    }
    const std::size_t bytes = static_cast<std::size_t>(facts_.width) * facts_.height * 3;
    const unsigned char* frame = nullptr;
    switch (link_.MapFrame(bytes, frame)) {
        case FrameLink::FrameResult::Ready:
            // The surface still holds the picture drawn last; the one before is free again.
            if (!picture_.isDetached()) std::swap(picture_, spare_);
            TurnFrame(frame, facts_.width, facts_.height, view_.Turn(), picture_);
            break;
        case FrameLink::FrameResult::MapError:
            view_.ShowMessage("Map error");
            tickBusy_ = false;
            return;
        case FrameLink::FrameResult::NoArea:
            break;
    }
    view_.DrawFrame(picture_);
    tickBusy_ = false;
    // A step or a seek served while the frame was read wants the next tick for its frame.
    if (paused_ && trackPosition_ == fetching && TickPosition(clock_, facts_.frameRate, trackMaximum_) == fetching)
        restTimer();
}

// Paused, or at the last frame, no tick has anything to do until Play, a step or a
// seek: the timer rests meanwhile, and they start it again.
void PlayerCore::restTimer() { view_.SetTimerRunning(false); }

void PlayerCore::wakeTimer() {
    if (opened_) view_.SetTimerRunning(true);
}

void PlayerCore::Play() {
    if (opening_) pauseAfterOpen_ = false;
    if (!opened_ || !paused_) return;
    if (soundReady_ && !soundHeld_) sound_.Run();
    view_.ShowLive();
    paused_ = false;
    wakeTimer();
}

void PlayerCore::Pause() {
    if (opening_) pauseAfterOpen_ = true;
    if (!opened_) return;
    if (!paused_) {
        if (soundReady_) sound_.Pause();
        paused_ = true;
    }
    view_.ShowStill(picture_);
}

void PlayerCore::pauseAndSeek() {
    paused_ = true;
    wakeTimer();  // the next tick fetches the frame of the new clock
    if (soundReady_) {
        sound_.Pause();
        sound_.Seek(SoundUnits(clock_));
    }
}

void PlayerCore::Step(PlayerStep step) {
    if (!opened_) return;
    clock_ = StepClock(step, trackPosition_, trackMaximum_, facts_.frameRate, duration_, clock_);
    pauseAndSeek();
    Pause();
}

void PlayerCore::UserMove(int position) {
    trackPosition_ = position;
    if (!opened_) return;
    clock_ = facts_.frameRate > 0 ? position / facts_.frameRate : 0;
    pauseAndSeek();
}

void PlayerCore::Rewind() {
    if (!opened_) return;
    if (soundReady_) sound_.Seek(0);
    if (trackPosition_ != 0) {
        setTrackPosition(0);
        UserMove(0);
    }
    if (!paused_ && soundReady_ && !soundHeld_) sound_.Run();
}

void PlayerCore::Stop() {
    if (!opened_) return;
    sound_.Stop();
    soundReady_ = false;
    view_.SetTimerRunning(false);
    opened_ = false;
}

void PlayerCore::Close() {
    Stop();
    std::string ignored;
    link_.SendCommand("exit", ignored);
}

void PlayerCore::SetSpeed(int position) {
    rate_ = RateOfSpeedPosition(position);
    if (soundReady_) {
        sound_.Pause();
        sound_.SetRate(rate_);
        if (!paused_ && !soundHeld_) sound_.Run();
    }
}

void PlayerCore::SetVolume(int position) { sound_.SetVolume(VolumeLevel(position)); }

void PlayerCore::MarkBegin() {
    beginMark_ = clock_;
    markBarShown_ = false;
    view_.ShowMarkBar(false);
    view_.SetPanel(2, BeginSelectionText(beginMark_));
    view_.SetPanel(3, QString());
}

void PlayerCore::MarkEnd() {
    if (beginMark_ < 0) return;
    Pause();
    const MarkedStretch stretch = desktop::MarkEnd(beginMark_, clock_);
    beginMark_ = stretch.begin;
    selectionLength_ = stretch.length;
    view_.SetPanel(2, BeginSelectionText(beginMark_));
    view_.SetPanel(3, SelectionLengthText(selectionLength_));
    markBarShown_ = true;
    view_.ShowMarkBar(true);
}

bool PlayerCore::HoldTicks() {
    const bool previous = tickBusy_;
    tickBusy_ = true;
    return previous;
}

}  // namespace quiltor::desktop

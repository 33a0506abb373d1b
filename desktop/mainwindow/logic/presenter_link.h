#pragma once
// PresenterLink: the main window's control of GridPresenter without its widgets:
// Play, Pause, Stop, Previous, Next, the double click, the seek by the output slider,
// the pace, the 200 ms poll with its picks and keys and the 1000 ms end check. Every
// wait inside a sequence goes through the Waiter, so the window keeps running; the
// guard flags turn away a step that comes round again while one of its kind waits.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "mainwindow/logic/area_control.h"
#include "mainwindow/logic/message_sink.h"
#include "mainwindow/logic/playback_keys.h"
#include "mainwindow/logic/presenter_channel.h"
#include "mainwindow/logic/process_starter.h"
#include "mainwindow/logic/waiter.h"
#include "settings/player_settings.h"

namespace quiltor::desktop {

inline constexpr const char* kPresenterProgram = "GridPresenter";

// What the presenter link needs of the window.
class PlaybackView {
public:
    virtual ~PlaybackView() = default;
    // The output slider in group "Output frames" (minimum 0).
    virtual int SliderPosition() const = 0;
    virtual int SliderMaximum() const = 0;
    virtual void SetSliderMaximum(int maximum) = 0;
    // A change of position makes the window call PresenterLink::SliderMoved.
    virtual void SetSliderPosition(int position) = 0;
    // The caption of group "Output frames".
    virtual void SetOutputCaption(const std::string& caption) = 0;
    // Status panels numbered from 1; the end check writes panel 5.
    virtual void SetStatusPanel(int number, const std::string& text) = 0;

    // The file list.
    virtual int FileCount() const = 0;
    virtual int CurrentIndex() const = 0;
    virtual void SetCurrentIndex(int index) = 0;
    virtual std::string FileAt(int index) const = 0;
    // The file list's selection step on the current entry (MediaProbe, the file
    // information, "Select all", the thumbnail reader woken), then `then`: at once when
    // the step is done, or after a step that still waits for MediaProbe.
    virtual void RunSelectionStep(std::function<void()> then) = 0;
    // The source size of the last MediaProbe answer (0 x 0 before any).
    virtual FrameSize SourceSize() const = 0;
    virtual const PlayerSettings& Settings() const = 0;

    // The source player window.
    virtual bool SourcePlayerShowing() const = 0;
    virtual void PauseSourcePlayer() = 0;
    // Shows the player window and opens `path` there at `startSeconds`.
    virtual void OpenInSourcePlayer(const std::string& path, double startSeconds) = 0;

    // Triggers the command's action, as its button, menu entry or key in the tab does.
    virtual void Trigger(PlaybackCommand command) = 0;
};

struct PresenterLinkOptions {
    std::string programDirectory;  // where GridPresenter is
    std::chrono::milliseconds startWait{200};   // after starting GridPresenter
    std::chrono::milliseconds startLimit{5000};  // then in slices until its mailbox exists
    std::chrono::milliseconds startSlice{50};
    std::chrono::milliseconds seekWait{55};     // between "play" and "pause" of a seek
    std::chrono::milliseconds repeatWait{200};  // after "play this track again"
};

// End actions of "On end playing".
inline constexpr int kEndStop = 0;
inline constexpr int kEndPlayNext = 1;
inline constexpr int kEndPlayAgain = 2;

class PresenterLink final : public TablePlayback {
public:
    PresenterLink(PresenterLinkOptions options, PresenterChannel& channel, ProcessStarter& starter, Waiter& waiter,
                  PlaybackView& view, MessageSink& messages, AreaControl& area);

    void Play();
    void Pause();
    void Stop();
    void Previous();
    void Next();
    void DoubleClick();
    // Every change of the output slider's position.
    void SliderMoved();
    // The 200 ms timer.
    void PollStep();
    // The 1000 ms timer.
    void EndCheck();
    // The pace setting changed: an open table takes it at once and plays on.
    void PaceChanged();
    // Moves the output slider a tenth of its length back (-1) or ahead (1), which seeks
    // there; a playing table plays on from there.
    void SeekTenth(int direction);
    // Pauses and goes back to the stretch before the last zoom, as a right-button pick.
    void LeaveZoom();

    void PauseTable() override { Pause(); }
    void RestartPlayback() override;
    // A picture save of the running table leaves it paused.
    void MarkPaused() { paused_ = true; }

    // Any command, one exchange at a time with the others ("save_image", "exit").
    int Send(const std::string& text);

    bool IsOpen() const { return open_; }
    bool IsPaused() const { return paused_; }
    bool Playing() const { return open_ && !paused_; }
    long OutputPosition() const { return outputPosition_; }
    long OutputTotal() const { return outputTotal_; }
    const std::string& PlayingFile() const { return playingFile_; }
    double PickStartTime() const { return pickStartTime_; }
    // Earlier areas as "B E" texts, the last pushed at the back.
    const std::vector<std::string>& ZoomHistory() const { return zoomHistory_; }

private:
    void RunSeek();
    void ActOnPick(double seconds, int code);
    void ZoomInAt(double seconds);
    void ZoomOut();
    void ApplyArea(const FrameRange& range);
    void MoveSliderGuarded(int position);

    PresenterLinkOptions options_;
    PresenterChannel& channel_;
    ProcessStarter& starter_;
    Waiter& waiter_;
    PlaybackView& view_;
    MessageSink& messages_;
    AreaControl& area_;
    std::mutex sendLock_;  // taken on the helper thread: sends never overlap

    bool open_ = false;
    bool paused_ = false;
    bool pollGuard_ = false;
    bool sliderGuard_ = false;
    bool endCheckGuard_ = false;
    bool playAwaitsStep_ = false;  // a double click waits for its selection step
    bool seekRunning_ = false;
    bool seekAgain_ = false;
    long outputPosition_ = 0;
    long outputTotal_ = 0;
    long lastPosition_ = 0;
    std::string playingFile_;
    double pickStartTime_ = 0;
    std::vector<std::string> zoomHistory_;
};

}  // namespace quiltor::desktop

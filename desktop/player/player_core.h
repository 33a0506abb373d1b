#pragma once
// The source player's state and steps, without a window: open, the 16 ms tick that
// follows the clock and fetches a frame when its number changed, play, pause, the
// steps, rewind, the user's track bar moves, speed, volume, the marks, stop and close.
// The window shows what the core tells its view; the link brings frames; the sound
// graph plays the sound and is the clock while it is ready.

#include <QImage>
#include <QString>
#include <cstdint>

#include "player/frame_turn.h"
#include "player/player_rules.h"

namespace quiltor::desktop {

class FrameLink;
class SoundGraph;

class PlayerView {
public:
    virtual ~PlayerView() = default;
    virtual void ShowMessage(const QString& text) = 0;
    virtual void SetCaption(const QString& text) = 0;
    virtual void SetPanel(int panel, const QString& text) = 0;  // 1..3
    // The position track bar, set by the program (not a user seek).
    virtual void SetTrackBar(int position, int maximum) = 0;
    virtual void SetTimerRunning(bool running) = 0;
    virtual void ShowLive() = 0;                        // live surface, still picture hidden
    virtual void ShowStill(const QImage& picture) = 0;  // a copy of the frame picture on top
    virtual void DrawFrame(const QImage& picture) = 0;  // onto the live surface, stretched
    virtual void Relayout() = 0;
    virtual void ShowMarkBar(bool shown) = 0;
    // The rotation and mirrors of the settings, read at every tick.
    virtual FrameTurn Turn() const = 0;
};

class PlayerCore {
public:
    PlayerCore(FrameLink& link, SoundGraph& sound, PlayerView& view);

    void Open(const QString& path, double startSeconds);
    void Tick();
    void Play();
    void Pause();
    void Step(PlayerStep step);
    void Rewind();
    // A track bar change that did not come from the program.
    void UserMove(int position);
    void Stop();
    // Stop, then "exit" to the link's PixelPump.
    void Close();
    void SetSpeed(int position);
    void SetVolume(int position);

    void MarkBegin();
    void MarkEnd();

    // Turns the ticks away (while ffmpeg is waited for); the previous state comes back.
    bool HoldTicks();
    void ReleaseTicks(bool previous) { tickBusy_ = previous; }

    bool Opened() const { return opened_; }
    bool Paused() const { return paused_; }
    bool SoundReady() const { return soundReady_; }
    double Clock() const { return clock_; }
    double Rate() const { return rate_; }
    double Duration() const { return duration_; }
    const QString& Path() const { return path_; }
    const VideoFacts& Facts() const { return facts_; }
    int TrackPosition() const { return trackPosition_; }
    int TrackMaximum() const { return trackMaximum_; }
    int LastFetched() const { return lastFetched_; }
    const QImage& Picture() const { return picture_; }
    double BeginMark() const { return beginMark_; }
    double SelectionLength() const { return selectionLength_; }
    bool MarkBarShown() const { return markBarShown_; }

private:
    void startSound();
    void soundReady();
    void soundFailed(const QString& message);
    void setTrackPosition(int position);
    void pauseAndSeek();
    void showClockFrame();
    void restTimer();
    void wakeTimer();

    FrameLink& link_;
    SoundGraph& sound_;
    PlayerView& view_;

    bool opened_ = false;
    bool paused_ = false;
    bool tickBusy_ = false;
    bool soundReady_ = false;
    bool soundHeld_ = false;  // from an open until its first tick has shown its picture
    bool opening_ = false;         // while the link opens a video
    bool pauseAfterOpen_ = false;  // a Pause asked while opening, not undone by a Play
    double clock_ = 0;
    double rate_ = 1.0;
    double duration_ = 0;
    QString path_;
    VideoFacts facts_;
    int trackPosition_ = 0;
    int trackMaximum_ = 0;
    int lastFetched_ = -1;  // not reset by Open
    QImage picture_;
    QImage spare_;  // the picture before, turned into again once nothing shows it

    double beginMark_ = -1;
    double selectionLength_ = 0;  // not reset by Open
    bool markBarShown_ = false;
};

}  // namespace quiltor::desktop

/*
 * Test doubles for the presenter link. They record what the link does to the window and drive the
 * link back the way the window would. RecordingPlaybackView reports real slider changes to the
 * link's SliderMoved and turns each triggered command into the matching link call. Its selection
 * steps run at once, or are queued in heldAfterSteps while holdSelectionSteps is set. SilentArea
 * only stores the track and selection numbers. RecordingMailbox logs each text under a lock and
 * then passes it to a real MailboxChannel. Set the view's link before any command or slider move
 * is meant to reach the link; while it is null, those calls only update fields.
 */
#pragma once
// Recording stand-ins for the main window in tests of the presenter link: the window's
// slider, captions, file list and source player as plain fields, and the area group
// with no widgets, and the presenter mailbox with every command recorded.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mainwindow/logic/presenter_channel.h"
#include "mainwindow/logic/presenter_link.h"

namespace quiltor::testing {

using namespace quiltor::desktop;
using Texts = std::vector<std::string>;

struct RecordingMessages final : MessageSink {
    Texts shown;
    void ShowMessage(const std::string& text) override { shown.push_back(text); }
};

class RecordingPlaybackView final : public PlaybackView {
public:
    PresenterLink* link = nullptr;
    int slider = 0, sliderMaximum = 0;
    std::string caption;
    // Starts as "unset" so a test can tell that panel 5 was never written; texts for any other
    // panel number are dropped.
    std::string panel5 = "unset";
    Texts files{"/videos/a.avi", "/videos/b.avi", "/videos/c.avi"};
    int current = 0;
    int selectionSteps = 0;
    // An earlier step still waiting for MediaProbe: what comes after a step is held.
    bool holdSelectionSteps = false;
    std::vector<std::function<void()>> heldAfterSteps;
    FrameSize source;
    PlayerSettings settings;
    bool playerShowing = false;
    int playerPauses = 0;
    std::vector<std::pair<std::string, double>> playerOpens;

    int SliderPosition() const override { return slider; }
    int SliderMaximum() const override { return sliderMaximum; }
    void SetSliderMaximum(int m) override { sliderMaximum = m; }
    void SetSliderPosition(int p) override {
        // Setting the position the slider already has does nothing, so the link hears of real
        // moves only.
        if (p == slider) return;
        slider = p;
        if (link) link->SliderMoved();
    }
    void SetOutputCaption(const std::string& c) override { caption = c; }
    void SetStatusPanel(int number, const std::string& text) override {
        if (number == 5) panel5 = text;
    }
    int FileCount() const override { return static_cast<int>(files.size()); }
    int CurrentIndex() const override { return current; }
    void SetCurrentIndex(int index) override { current = index; }
    // at() throws std::out_of_range for an index outside files, so a bad index fails the test
    // instead of reading past the vector.
    std::string FileAt(int index) const override { return files.at(static_cast<std::size_t>(index)); }
    // Every step is counted. With holdSelectionSteps set, the continuation waits in heldAfterSteps
    // until the test runs it, which plays a step that finishes later.
    void RunSelectionStep(std::function<void()> then) override {
        ++selectionSteps;
        if (holdSelectionSteps)
            heldAfterSteps.push_back(std::move(then));
        else
            then();
    }
    FrameSize SourceSize() const override { return source; }
    const PlayerSettings& Settings() const override { return settings; }
    bool SourcePlayerShowing() const override { return playerShowing; }
    void PauseSourcePlayer() override { ++playerPauses; }
    void OpenInSourcePlayer(const std::string& path, double start) override { playerOpens.emplace_back(path, start); }

    // Each command as the main window's action does it, after it is recorded.
    std::vector<PlaybackCommand> triggered;
    void Trigger(PlaybackCommand command) override {
        triggered.push_back(command);
        if (!link) return;
        switch (command) {
            case PlaybackCommand::Play: link->Play(); break;
            case PlaybackCommand::Pause: link->Pause(); break;
            case PlaybackCommand::SeekBack: link->SeekTenth(-1); break;
            case PlaybackCommand::SeekAhead: link->SeekTenth(1); break;
            // Goes through ChangePace rather than straight to the link, so settings.pace already
            // holds the new value when PaceChanged runs.
            case PlaybackCommand::Faster: ChangePace(FasterPace(settings.pace)); break;
            case PlaybackCommand::Slower: ChangePace(SlowerPace(settings.pace)); break;
            case PlaybackCommand::LeaveZoom: link->LeaveZoom(); break;
        }
    }

private:
    // The settings tell of a change only.
    void ChangePace(int pace) {
        // A pace that FasterPace or SlowerPace leaves unchanged calls no PaceChanged.
        if (pace == settings.pace) return;
        settings.pace = pace;
        link->PaceChanged();
    }
};

struct SilentArea final : AreaView {
    int maximum = 0, position = 0, start = 0, end = 0;
    int TrackMaximum() const override { return maximum; }
    void SetTrackMaximum(int m) override { maximum = m; }
    int TrackPosition() const override { return position; }
    void SetTrackPosition(int p) override { position = p; }
    int SelectionStart() const override { return start; }
    int SelectionEnd() const override { return end; }
    void SetSelectionStart(int f) override { start = f; }
    void SetSelectionEnd(int f) override { end = f; }
    // A fixed geometry gives the area rules a track bar to work from without any widget.
    TrackGeometry TrackBarGeometry() const override { return {5, 20, 597, 30}; }
    void RepaintTrackBar() override {}
    void ShowBlueBar(const PixelRect&) override {}
    void HideBlueBar() override {}
    void ShowThumbnail(Thumbnail, const Picture24&) override {}
    void SetThumbnailCaption(Thumbnail, const std::string&) override {}
};

// The presenter mailbox, with every command recorded on its way.
class RecordingMailbox final : public PresenterChannel {
public:
    // The default {} leaves the send timing value-initialised.
    explicit RecordingMailbox(ipc::SendTiming timing = {}) : mailbox_(timing) {}
    bool IsRunning() override { return mailbox_.IsRunning(); }
    int Send(const std::string& text) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            sent_.push_back(text);
        }
        return mailbox_.Send(text);
    }
    std::optional<ipc::PresenterReading> Read(bool readPosition) override { return mailbox_.Read(readPosition); }
    Texts Sent() {
        std::lock_guard<std::mutex> hold(lock_);
        Texts t;
        // The swap empties the log, so each call returns only the texts sent since the previous
        // call.
        t.swap(sent_);
        return t;
    }

private:
    MailboxChannel mailbox_;
    std::mutex lock_;
    Texts sent_;
};

}  // namespace quiltor::testing

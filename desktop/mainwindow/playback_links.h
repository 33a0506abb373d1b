#pragma once
// The "Playback" tab at work: the area selection on the main PixelPump link with its
// thumbnail reader, and the presenter link that drives GridPresenter, connected to the
// shared actions, the two track bars and the file list. The main window makes one and
// hands it what it needs of the rest of the window.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "mainwindow/event_loop_waits.h"
#include "mainwindow/logic/area_control.h"
#include "mainwindow/logic/area_selection.h"
#include "mainwindow/logic/pixel_pump_link.h"
#include "mainwindow/logic/presenter_channel.h"
#include "mainwindow/logic/presenter_link.h"
#include "mainwindow/logic/read_area_images.h"
#include "player/source_player.h"
#include "settings/player_settings.h"

class QWidget;

namespace quiltor::desktop {

class FilesPage;
class PlaybackPage;
class UserDialogs;
struct MainActions;

// The source player window as the table uses it: a left pick opens the picked moment
// there, and Play pauses it.
using SourcePlayerControl = SourcePlayer;

struct PlaybackLinksOptions {
    QString programDirectory;  // PixelPump and GridPresenter
    UserDialogs* dialogs = nullptr;
    ProcessStarter* starter = nullptr;
    PresenterChannel* presenterChannel = nullptr;  // GridPresenter's mailbox when none
    QWidget* window = nullptr;  // the parent of the links' messages
    PlaybackPage* page = nullptr;
    FilesPage* files = nullptr;
    // The file list's selection step on the current entry, then the given step.
    std::function<void(std::function<void()>)> runSelectionStep;
    // The source size of the last MediaProbe answer, 0 x 0 before any.
    std::function<FrameSize()> sourceSize;
    std::function<PlayerSettings()> settings;
    // Status panels numbered from 1.
    std::function<void(int, const QString&)> setStatusPanel;
};

class PlaybackLinks final : public QObject, private PlaybackView {
    Q_OBJECT
public:
    PlaybackLinks(PlaybackLinksOptions options, const MainActions& actions, QObject* parent = nullptr);
    ~PlaybackLinks() override;

    // The selection step read a new file's information: the track bar spans it, "Select
    // all" runs, and the thumbnail reader fetches its frames 0, last and middle.
    void FileChosen(const QString& path, int frames, double fps);
    // None until the player window exists: a left pick then only pauses the table.
    void SetSourcePlayer(SourcePlayerControl* player) { player_ = player; }
    // At close: a pass under way ends after its current exchange.
    void StopReader();

    AreaSelection& Area() { return area_; }
    PresenterLink& Presenter() { return presenter_; }
    int ThumbnailPasses() const { return reader_ ? reader_->PassesDone() : 0; }

private:
    void connectActions(const MainActions& actions);

    // PlaybackView
    int SliderPosition() const override;
    int SliderMaximum() const override;
    void SetSliderMaximum(int maximum) override;
    void SetSliderPosition(int position) override;
    void SetOutputCaption(const std::string& caption) override;
    void SetStatusPanel(int number, const std::string& text) override;
    int FileCount() const override;
    int CurrentIndex() const override;
    void SetCurrentIndex(int index) override;
    std::string FileAt(int index) const override;
    void RunSelectionStep(std::function<void()> then) override;
    FrameSize SourceSize() const override;
    const PlayerSettings& Settings() const override;
    bool SourcePlayerShowing() const override;
    void PauseSourcePlayer() override;
    void OpenInSourcePlayer(const std::string& path, double startSeconds) override;
    void Trigger(PlaybackCommand command) override;

    PlaybackLinksOptions options_;
    const MainActions& actions_;
    EventLoopWaiter waiter_;
    DialogMessageSink messages_;
    PixelPumpLink pump_;
    AreaSelection area_;
    AreaControl areaControl_;
    MailboxChannel mailbox_;
    PresenterLink presenter_;
    std::unique_ptr<ReadAreaImages> reader_;
    QTimer poll_;
    QTimer endCheck_;
    SourcePlayerControl* player_ = nullptr;
    mutable PlayerSettings settings_;  // as last read, for the reference Settings() hands out
};

}  // namespace quiltor::desktop

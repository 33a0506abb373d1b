#pragma once
// TForm1, the main window, as a shell: it makes the shared actions, the menus, the five
// tab pages and the status bar, connects them, reads the settings and the file list at
// start and runs the close steps. What each tab does lives in its page and its logic class.

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "mainwindow/event_loop_waits.h"
#include "mainwindow/file_list.h"
#include "mainwindow/main_actions.h"
#include "mainwindow/media_probe.h"
#include "mainwindow/logic/process_starter.h"
#include "mainwindow/selection_step.h"
#include "mainwindow/table_exporter.h"
#include "scenes/scenes_catalogue.h"
#include "settings/player_settings.h"

class QLabel;
class QTabWidget;

namespace quiltor::desktop {

class AboutBox;
class FilesPage;
class PlaybackLinks;
class PresenterChannel;
class PlaybackPage;
class PlayerWindow;
class SourcePlayer;
class SettingsBinding;
class UserDialogs;

struct MainWindowOptions {
    QString programDirectory;  // the companion programs and the manual
    QString configDirectory;   // "QuiltorVideoPlayer.ini" and "files.list"
    QString temporaryFolder;   // the MediaProbe answer; empty when refused
    QString temporaryFolderRefusal;  // why it was refused, shown once at start
    UserDialogs* dialogs = nullptr;  // not owned
    ProcessStarter* starter = nullptr;  // not owned; the detached starter when none
    PresenterChannel* presenterChannel = nullptr;  // not owned; GridPresenter's mailbox when none
    ProbeTiming probeTiming;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const MainWindowOptions& options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Creates the windows that follow the main one, in their order, all hidden.
    void CreateSideWindows();

    // The settings as every reader sees them (the end action and picture format from their lists).
    PlayerSettings Settings() const;
    const FileList& Files() const;
    const MediaInfo& Media() const { return selection_.Media(); }
    bool FileInfoKnown() const { return selection_.FileInfoKnown(); }
    QString CurrentFile() const { return selection_.CurrentFile(); }
    // The player window (TForm3) once the side windows exist.
    SourcePlayer* Player() const;
    QString SettingsPath() const;
    QString ListPath() const;

    // Where the player's "New scene" hands a marked stretch.
    SceneReceiver* Scenes() const { return scenes_.list; }
    const ScenesCatalogue& ScenesWindows() const { return scenes_; }

    // Appends paths to the file list and selects, as "Add files" does after its dialog.
    void AddPaths(const QStringList& paths);

    // The area selection and the presenter link of the "Playback" tab.
    PlaybackLinks& Playback() const { return *playback_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void createPages();
    void createStatusBar();
    void createPlayback();
    void connectActions();
    void fitStatusPanels();
    void readSettings();
    void writeSettings();
    void readFileList();
    void writeFileList();

    // `then` runs once the step is done, after a step still waiting for MediaProbe.
    void runSelectionStep(std::function<void()> then = {});
    void showSelectedMedia(const MediaInfo& media, const QString& file);
    // What the save and batch commands work on, as the window holds it now.
    ExportContext exportContext() const;
    void selectFfmpeg();
    void showAbout();
    void openManual();
    void exitWithoutSaving();

    MainWindowOptions options_;
    MainActions actions_;
    EventLoopWaiter waiter_;
    SelectionStep selection_;
    DetachedProcessStarter detachedStarter_;
    TableExporter exporter_;
    bool exiting_ = false;

    QTabWidget* pages_ = nullptr;
    FilesPage* filesPage_ = nullptr;
    PlaybackPage* playbackPage_ = nullptr;
    SettingsBinding* settings_ = nullptr;
    std::array<QLabel*, 6> panels_{};
    std::unique_ptr<PlaybackLinks> playback_;
    AboutBox* aboutBox_ = nullptr;
    ScenesCatalogue scenes_;
    PlayerWindow* player_ = nullptr;
};

}  // namespace quiltor::desktop

/*
 * Builds the main window in a fixed order: shared actions and menus, the five tab pages, the
 * status bar, the settings binding, the playback links, and then the action connections, before it
 * reads the stored settings and file list. Choosing a list entry runs the selection step. That
 * step calls back showSelectedMedia, which fills status panels 1 to 4, the title and the playback
 * links. The save and batch commands each take a fresh ExportContext snapshot when triggered. On
 * close, the thumbnail reader stops first; the settings and list are written only when the window
 * was not left through Exit.
 */
#include "mainwindow/main_window.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QUrl>

#include "mainwindow/about_box.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/files_page.h"
#include "mainwindow/help_links.h"
#include "mainwindow/playback_links.h"
#include "mainwindow/playback_page.h"
#include "mainwindow/save_parameters_page.h"
#include "mainwindow/settings_binding.h"
#include "mainwindow/show_parameters_page.h"
#include "mainwindow/side_windows.h"
#include "mainwindow/source_video_page.h"
#include "mainwindow/user_dialogs.h"
#include "player/player_window.h"
#include "settings/settings_file.h"

namespace quiltor::desktop {
namespace {

// Both the bare window title and the caption of every message this window shows.
constexpr const char* kCaption = "Quiltor Video Player";
// Least pixel widths of status panels 1 to 6, indexed by panel number minus one; fitStatusPanels
// may widen a panel past these but never narrows it below them.
constexpr int kPanelWidths[6] = {150, 120, 120, 160, 70, 50};

}  // namespace

// Members are built in header order, so waiter_ exists before selection_ receives it. A refused
// (empty) temporary folder gives an empty answer path, e.g. "/tmp/q" gives "/tmp/q/MediaProbe.tmp"
// while "" gives "". With no starter in the options, exporter_ and the playback links share
// detachedStarter_.
MainWindow::MainWindow(const MainWindowOptions& options, QWidget* parent)
    : QMainWindow(parent),
      options_(options),
      actions_(this),
      selection_(options.programDirectory + "/MediaProbe",
                 options.temporaryFolder.isEmpty() ? QString() : options.temporaryFolder + "/" + kProbeAnswerName,
                 options.probeTiming, waiter_,
                 [this](const MediaInfo& media, const QString& file) { showSelectedMedia(media, file); }),
      exporter_(options.programDirectory, options.temporaryFolder, options.dialogs,
                options.starter ? options.starter : &detachedStarter_, this) {
    setObjectName("TForm1");
    setWindowTitle(kCaption);

    // The pages must exist before createPlayback, which hands playbackPage_ and filesPage_ to the
    // links, and before connectActions, which connects filesPage_ directly.
    createMenus();
    createPages();
    createStatusBar();
    // Made before createPlayback, which connects this binding's changed signal; Settings()
    // dereferences it, so nothing may call Settings() earlier.
    settings_ = new SettingsBinding(this, options_.dialogs);
    createPlayback();
    connectActions();

    // Client area 621 x 359 (the menu bar lies outside it), centred on the screen; wider
    // where this system's fonts need it, so that the status panels do not overlap.
    resize(std::max(621, statusBar()->minimumSizeHint().width()), 359 + menuBar()->sizeHint().height());
    // With no primary screen the window keeps its default position; otherwise the window's own
    // centre is moved onto the centre of the screen's free area.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Nothing is written to a refused folder: the selection step asks no MediaProbe then.
    if (!options_.temporaryFolderRefusal.isEmpty())
        options_.dialogs->ShowMessage(this, kCaption, options_.temporaryFolderRefusal);
    // Runs last, once settings_ and filesPage_ exist to receive what was stored.
    readSettings();
    readFileList();
}

// The links go first: their reader and timers use the pages.
MainWindow::~MainWindow() { playback_.reset(); }

QString MainWindow::SettingsPath() const { return options_.configDirectory + "/" + kSettingsFileName; }
QString MainWindow::ListPath() const { return options_.configDirectory + "/" + kListFileName; }
PlayerSettings MainWindow::Settings() const { return settings_->Values(); }
SourcePlayer* MainWindow::Player() const { return player_; }
const FileList& MainWindow::Files() const { return filesPage_->Files(); }
void MainWindow::AddPaths(const QStringList& paths) { filesPage_->AddPaths(paths); }

// Called afresh by each save and batch command, so the context reflects the area, list and
// selection at the moment of the command.
ExportContext MainWindow::exportContext() const {
    ExportContext c;
    c.settings = Settings();
    const AreaSelection& area = playback_->Area();
    // An opened area supplies its own frame range; otherwise the range falls back to the probe
    // result.
    if (area.Opened()) {
        c.area = {.beginFrame = area.BeginFrame(), .endFrame = area.EndFrame(), .frameCount = area.FrameCount(),
                  .fps = area.Fps()};
    } else {
        // The whole file until PixelPump has described it.
        const MediaInfo& media = selection_.Media();
        // For 250 frames the range is 0 to 249; for 0 frames the max keeps endFrame at 0 rather
        // than -1, while frameCount stays 0.
        c.area = {.beginFrame = 0, .endFrame = std::max<std::int64_t>(media.frames - 1, 0),
                  .frameCount = media.frames, .fps = media.fps};
    }
    // A negative Current() means no entry is current, and currentFile is then empty.
    c.currentFile = Files().Current() >= 0 ? Files().CurrentEntry() : QString();
    c.entries = Files().Entries();
    c.selected = filesPage_->SelectedRows();
    c.presentationOpen = playback_->Presenter().IsOpen();
    c.source = {selection_.Media().width, selection_.Media().height};
    return c;
}

// Each menu holds the same QAction objects as the buttons and context menus, so disabling an
// action disables it everywhere.
void MainWindow::createMenus() {
    QMenu* file = menuBar()->addMenu("File");
    file->setObjectName("FileMenu");
    file->addActions({actions_.addFiles, actions_.deleteSelected, actions_.clearList});
    file->addSeparator();
    file->addActions({actions_.saveVideo, actions_.savePicture});
    file->addSeparator();
    file->addAction(actions_.exit);

    QMenu* view = menuBar()->addMenu("View");
    view->setObjectName("ViewMenu");
    for (QAction* action : actions_.rotate) view->addAction(action);
    view->addSeparator();
    view->addActions({actions_.mirrorLeftRight, actions_.mirrorUpDown});
    view->addSeparator();
    view->addAction(actions_.defaultValues);

    QMenu* batch = menuBar()->addMenu("Batch mode");
    batch->setObjectName("BatchMenu");
    for (QAction* action : actions_.batch) batch->addAction(action);

    QMenu* selection = menuBar()->addMenu("Selection");
    selection->setObjectName("SelectionMenu");
    selection->addActions({actions_.setBegin, actions_.setEnd, actions_.selectAll, actions_.backward,
                           actions_.forward, actions_.toBeginning, actions_.toEnd});
    selection->addSeparator();
    for (QAction* action : actions_.selectMinutes) selection->addAction(action);

    QMenu* playback = menuBar()->addMenu("Playback");
    playback->setObjectName("PlaybackMenu");
    playback->addActions({actions_.play, actions_.pause, actions_.stop, actions_.previous, actions_.next});
    playback->addSeparator();
    // The key actions are also listed here, which puts the shortcuts of the Playback tab into the
    // menu as well.
    playback->addActions(actions_.playbackKeys());

    QMenu* help = menuBar()->addMenu("Help");
    help->setObjectName("HelpMenu");
    help->addActions({actions_.manual, actions_.onlineHelp, actions_.about});
}

// The pages are created without a parent; addTab reparents them to the tab widget, and
// setCentralWidget gives that widget to the window.
void MainWindow::createPages() {
    filesPage_ = new FilesPage(actions_, options_.dialogs);
    playbackPage_ = new PlaybackPage(actions_);
    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl1");
    pages_->addTab(filesPage_, "Files");
    pages_->addTab(playbackPage_, "Playback");
    pages_->addTab(new ShowParametersPage(actions_), "Show parameters");
    pages_->addTab(new SaveParametersPage(actions_), "Save parameters");
    pages_->addTab(new SourceVideoPage, "Source video");
    setCentralWidget(pages_);
}

void MainWindow::createPlayback() {
    PlaybackLinksOptions o;
    o.programDirectory = options_.programDirectory;
    o.dialogs = options_.dialogs;
    // The same fallback as for exporter_, so both use one starter.
    o.starter = options_.starter ? options_.starter : &detachedStarter_;
    o.presenterChannel = options_.presenterChannel;
    o.window = this;
    o.page = playbackPage_;
    o.files = filesPage_;
    o.runSelectionStep = [this](std::function<void()> then) { runSelectionStep(std::move(then)); };
    o.sourceSize = [this] { return FrameSize{selection_.Media().width, selection_.Media().height}; };
    o.settings = [this] { return Settings(); };
    // Panel numbers are 1-based: 1 sets panels_[0] and 6 sets panels_[5]; 0 or 7 is ignored.
    o.setStatusPanel = [this](int number, const QString& text) {
        if (number >= 1 && number <= static_cast<int>(panels_.size())) panels_[number - 1]->setText(text);
    };
    playback_ = std::make_unique<PlaybackLinks>(std::move(o), actions_);
    // An open table takes a new pace at once.
    connect(settings_, &SettingsBinding::changed, playback_.get(), [this](const QString& key) {
        if (key == "PACE") playback_->Presenter().PaceChanged();
    });
}

void MainWindow::createStatusBar() {
    for (int i = 0; i < 6; ++i) {
        panels_[i] = new QLabel(statusBar());
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        panels_[i]->setMinimumWidth(kPanelWidths[i]);
        // Panels 1 to 5 are centred; panel 6 keeps the label's default alignment.
        if (i < 5) panels_[i]->setAlignment(Qt::AlignCenter);
        statusBar()->addWidget(panels_[i]);
    }
    statusBar()->setObjectName("StatusBar1");
}

// The commands that have a handler today; the batch, selection and playback actions get
// theirs with those features.
void MainWindow::connectActions() {
    connect(actions_.addFiles, &QAction::triggered, filesPage_, &FilesPage::AddFiles);
    connect(actions_.deleteSelected, &QAction::triggered, filesPage_, &FilesPage::DeleteSelected);
    connect(actions_.clearList, &QAction::triggered, filesPage_, &FilesPage::ClearList);
    connect(actions_.deleteTwins, &QAction::triggered, filesPage_, &FilesPage::DeleteTwins);
    connect(actions_.sortList, &QAction::triggered, filesPage_, &FilesPage::SortList);
    // A newly chosen entry re-probes the file without any follow-up step.
    connect(filesPage_, &FilesPage::currentEntryChosen, this, [this] { runSelectionStep(); });
    // An empty list has no current file, so the title drops back to the bare caption.
    connect(filesPage_, &FilesPage::listCleared, this, [this] { setWindowTitle(kCaption); });
    connect(actions_.exit, &QAction::triggered, this, &MainWindow::exitWithoutSaving);

    connect(actions_.saveVideo, &QAction::triggered, this, [this] { exporter_.SaveVideo(exportContext()); });
    connect(actions_.savePicture, &QAction::triggered, this, [this] {
        // GridPresenter writes the table it shows, which then stays paused.
        exporter_.SavePicture(exportContext(), [this](const QString& path) {
            playback_->Presenter().Send("save_image " + path.toStdString());
            playback_->Presenter().MarkPaused();
        });
    });
    // Index i matches actions_.batch[i], so these pairs must keep the order in which MainActions
    // lists the batch actions.
    const std::array<std::pair<BatchKind, bool>, 4> batches = {
        {{BatchKind::Video, true}, {BatchKind::Video, false}, {BatchKind::Picture, true}, {BatchKind::Picture, false}}};
    for (std::size_t i = 0; i < batches.size(); ++i)
        connect(actions_.batch[i], &QAction::triggered, this,
                [this, b = batches[i]] { exporter_.Batch(b.first, b.second, exportContext()); });

    // i is captured by value so that each preset applies its own entry: sizePresets[i] applies
    // kSizePresets[i], and tablePresets[i] applies preset kFirstTablePreset + i.
    for (int i = 0; i < actions_.sizePresets.size(); ++i)
        connect(actions_.sizePresets[i], &QAction::triggered, this,
                [this, i] { settings_->Edit([i](PlayerSettings& s) { ApplySizePreset(s, kSizePresets[i]); }); });
    for (int i = 0; i < actions_.tablePresets.size(); ++i)
        connect(actions_.tablePresets[i], &QAction::triggered, this, [this, i] {
            settings_->Edit([i](PlayerSettings& s) { ApplyTablePreset(s, kFirstTablePreset + i); });
        });
    // Resets the rotation and mirror settings through the binding, like any other edit.
    connect(actions_.defaultValues, &QAction::triggered, this, [this] { settings_->Edit(ApplyDefaultTransforms); });
    // Up and Down: one entry along the "Pace" list; a playing table takes it at once.
    connect(actions_.faster, &QAction::triggered, this,
            [this] { settings_->Edit([](PlayerSettings& s) { s.pace = FasterPace(s.pace); }); });
    connect(actions_.slower, &QAction::triggered, this,
            [this] { settings_->Edit([](PlayerSettings& s) { s.pace = SlowerPace(s.pace); }); });

    connect(actions_.selectFfmpeg, &QAction::triggered, this, &MainWindow::selectFfmpeg);
    connect(actions_.downloadFfmpeg, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(kFfmpegDownloadPage)); });
    connect(actions_.manual, &QAction::triggered, this, &MainWindow::openManual);
    connect(actions_.onlineHelp, &QAction::triggered, this, [] { QDesktopServices::openUrl(QUrl(kOnlineHelpPage)); });
    connect(actions_.about, &QAction::triggered, this, &MainWindow::showAbout);
    // The area and playback commands are connected by PlaybackLinks.
}

// The manual in the user's browser; where that cannot be, the window says why and where.
void MainWindow::openManual() {
    // The file is checked first so that a missing manual gets its own message rather than a failed
    // browser start.
    const QString path = options_.programDirectory + "/" + kManualFileName;
    if (!QFileInfo(path).isFile()) {
        options_.dialogs->ShowMessage(this, kCaption, "The manual is not installed: " + path + " does not exist.");
        return;
    }
    // openUrl returns false when no program can open the file; the message then gives the path so
    // the user can open it by hand.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        options_.dialogs->ShowMessage(this, kCaption, "No browser could be started for the manual. It is " + path);
}

// A panel is at least its own width, and as wide as its text needs with this system's
// fonts; the window grows with the panels rather than let them overlap.
void MainWindow::fitStatusPanels() {
    // The needed width is the text's advance plus 12 pixels; e.g. a 180-pixel text in panel 1 sets
    // its minimum to 192, while a 100-pixel one keeps 150.
    for (int i = 0; i < 6; ++i) {
        const int needed = panels_[i]->fontMetrics().horizontalAdvance(panels_[i]->text()) + 12;
        panels_[i]->setMinimumWidth(std::max(kPanelWidths[i], needed));
    }
    // The window only grows here; it is never narrowed when the panels need less.
    if (width() < statusBar()->minimumSizeHint().width()) resize(statusBar()->minimumSizeHint().width(), height());
}

// The selection step probes the current entry of the list and calls showSelectedMedia with the
// result before then runs.
void MainWindow::runSelectionStep(std::function<void()> then) { selection_.Run(filesPage_->Files(), std::move(then)); }

void MainWindow::showSelectedMedia(const MediaInfo& media, const QString& file) {
    panels_[0]->setText(FormatPanelText(media));
    panels_[1]->setText(DurationPanelText(media));
    // Panel 3 shows the file's byte size, and panel 4 shows its birth time, or its modification
    // time where the file system keeps no birth time.
    panels_[2]->setText(SizePanelText(QFileInfo(file).size()));
    panels_[3]->setText(TimePanelText(FileCreationTime(file)));
    fitStatusPanels();
    setWindowTitle(QStringLiteral("%1 - %2").arg(kCaption, file));
    // The frame count is clamped into int range for the links, e.g. 3 000 000 000 frames become
    // INT32_MAX.
    playback_->FileChosen(file, static_cast<int>(std::clamp<std::int64_t>(media.frames, 0, INT32_MAX)), media.fps);
}

// Every field shows whatever LoadSettings returns for this path.
void MainWindow::readSettings() { settings_->ShowAll(LoadSettings(SettingsPath().toStdString())); }

void MainWindow::writeSettings() {
    // SaveSettings reports failure as a non-empty text, which is shown as it stands; an empty text
    // means the settings were written.
    const std::string error = SaveSettings(settings_->Values(), SettingsPath().toStdString());
    if (!error.empty()) options_.dialogs->ShowMessage(this, kCaption, QString::fromStdString(error));
}

void MainWindow::readFileList() {
    // An absent result leaves the list as the constructor left it.
    if (const auto entries = LoadListFile(ListPath())) filesPage_->SetEntries(*entries);
}

void MainWindow::writeFileList() {
    const QString error = SaveListFile(ListPath(), filesPage_->Files().Entries());
    if (!error.isEmpty()) options_.dialogs->ShowMessage(this, kCaption, error);
}

void MainWindow::selectFfmpeg() {
    // An empty path means the dialog was cancelled, and the stored ffmpeg path stays unchanged.
    const QString path = options_.dialogs->OpenFile(this, "Select", "FFMPEG (ffmpeg)");
    if (path.isEmpty()) return;
    settings_->Edit([&](PlayerSettings& s) { s.ffmpegPath = path.toStdString(); });
}

// Must follow the constructor: it uses settings_ and playback_, and Player() returns null until it
// runs. The player is created before the scenes catalogue because the catalogue's cut callback
// opens the cut in player_.
void MainWindow::CreateSideWindows() {
    aboutBox_ = new AboutBox(kProductPage, this);
    aboutBox_->hide();
    PlayerWindowOptions player;
    player.programDirectory = options_.programDirectory;
    player.dialogs = options_.dialogs;
    player.settings = [this] { return Settings(); };
    player_ = CreatePlayerWindow(this, std::move(player));
    // The player shows the source turned the way the table is.
    connect(settings_, &SettingsBinding::changed, player_, [this](const QString& key) {
        // Only a rotation change re-lays out the player; other keys leave it as it is.
        if (key == "ROTATE") player_->Layout();
    });
    // A scene's stored cut plays in the source player from its start.
    scenes_ = CreateScenesCatalogue(this, {[this] { return Settings(); }, options_.temporaryFolder, options_.dialogs, 0,
                                           [this](const QString& cut) { player_->Open(cut, 0); }});
    // "New scene" in the player fills a row of the scenes list.
    player_->SetSceneReceiver(scenes_.list);
    // A left pick in the table opens the source there.
    playback_->SetSourcePlayer(player_);
}

void MainWindow::showAbout() {
    // Creates the box on first use if CreateSideWindows has not already made it, then shows it
    // modally.
    if (!aboutBox_) aboutBox_ = new AboutBox(kProductPage, this);
    aboutBox_->exec();
}

void MainWindow::exitWithoutSaving() {
    // Makes closeEvent skip writing the settings and the file list, so Exit discards unsaved
    // changes.
    exiting_ = true;
    QCoreApplication::exit(0);
}

// The close is always accepted; the steps run before the window goes.
void MainWindow::closeEvent(QCloseEvent* event) {
    // The thumbnail reader ends first, while PixelPump can still answer its exchange:
    // an "exit" written over that command would leave it waiting out its timeout.
    playback_->StopReader();
    if (!exiting_)
        RunCloseSteps(LinkCloseSteps([this] { writeSettings(); }, [this] { writeFileList(); }));
    event->accept();
}

}  // namespace quiltor::desktop

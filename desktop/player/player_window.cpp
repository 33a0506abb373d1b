/*
 * Builds the player window and wires it to the playback core and the exports. The window stacks
 * three widgets in one picture area: a live surface, a still picture and a rubber band. Below them
 * sits a strip with the position slider, a blue mark bar, the volume and speed sliders and the
 * step buttons, and there are menus and four status panels. Actions forward to PlayerCore (play,
 * steps, marks) or PlayerExports (saves, scenes). The window is also the core's PlayerView: the
 * core calls back SetTrackBar, SetTimerRunning, ShowStill, DrawFrame and ShowMarkBar. Slider moves
 * made for the core are flagged so they do not return to it as user moves.
 */
#include "player/player_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "mainwindow/controls.h"
#include "mainwindow/user_dialogs.h"
#include "player/picture_widgets.h"
#include "player/player_exports.h"
#include "mainwindow/logic/pixel_pump_link.h"
#include "player/sound_graph.h"

namespace quiltor::desktop {
namespace {

// Used both as the starting window title and as the caption of every message box the window shows.
constexpr const char* kCaption = "Player";
// Holds the position bar, the mark bar's gap under it and the row of groups and buttons; the
// picture area gets the rest of the height.
constexpr int kStripHeight = 80;
// Widths of status panels 1 to 4, indexed by panel number minus one.
constexpr int kPanelWidths[4] = {220, 220, 220, 100};


}  // namespace

// One action serves the menus, the context menus and the buttons alike, so triggering it acts the
// same way from every place; the second text is the object name.
PlayerActions::PlayerActions(QObject* owner)
    : play(MakeAction(owner, "Play", "PlayAction")),
      pause(MakeAction(owner, "Pause", "PauseAction")),
      rewind(MakeAction(owner, "Rewind", "RewindAction")),
      backOneFrame(MakeAction(owner, "Back one frame", "BackOneFrameAction")),
      oneSecondAgo(MakeAction(owner, "One second ago", "OneSecondAgoAction")),
      oneSecondAhead(MakeAction(owner, "One second ahead", "OneSecondAheadAction")),
      forwardOneFrame(MakeAction(owner, "Forward one frame", "ForwardOneFrameAction")),
      markBegin(MakeAction(owner, "Mark as begin", "MarkBeginAction")),
      markEnd(MakeAction(owner, "Mark as end", "MarkEndAction")),
      newScene(MakeAction(owner, "New scene", "NewSceneAction")),
      scenesList(MakeAction(owner, "Scenes list", "ScenesListAction")),
      savePicture(MakeAction(owner, "Save picture", "SavePictureAction")),
      saveVideo(MakeAction(owner, "Save video", "SaveVideoAction")),
      saveAudio(MakeAction(owner, "Save audio", "SaveAudioAction")),
      speedNormal(MakeAction(owner, "Normal", "SpeedNormalAction")),
      speedLowest(MakeAction(owner, "Lowest", "SpeedLowestAction")),
      speedHighest(MakeAction(owner, "Highgest", "SpeedHighestAction")),
      volumeMute(MakeAction(owner, "Mute", "VolumeMuteAction")),
      volumeNormal(MakeAction(owner, "Normal", "VolumeNormalAction")),
      volumeMaximum(MakeAction(owner, "Maximum", "VolumeMaximumAction")) {}

// Order matters: the link and the sound must exist before the core takes references to them, and
// the core before the exports, which hold it by reference.
PlayerWindow::PlayerWindow(QWidget* owner, PlayerWindowOptions options)
    : QMainWindow(owner), options_(std::move(options)), actions_(this) {
    setObjectName("TForm3");
    setWindowTitle(kCaption);
    // Built only when the options bring no link or sound, so a caller can hand in its own.
    if (!options_.link)
        options_.link = std::make_unique<PixelPumpLink>(PlayerLinkOptions(options_.programDirectory.toStdString()),
                                                        starter_, waiter_);
    if (!options_.sound) options_.sound = std::make_unique<QtSoundGraph>();
    core_ = std::make_unique<PlayerCore>(*options_.link, *options_.sound, static_cast<PlayerView&>(*this));
    exports_ = std::make_unique<PlayerExports>(this, *options_.dialogs, *core_, options_.settings);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pictureArea_ = new QWidget(central);
    pictureArea_->setObjectName("PictureArea");
    // The filter turns every resize of the picture area into a Layout, which refits the picture.
    pictureArea_->installEventFilter(this);
    // Children of the picture area, so the geometry Layout gives them is in its coordinates; the
    // still stays hidden until ShowStill.
    live_ = new LiveSurface(pictureArea_);
    still_ = new StillPicture(pictureArea_);
    still_->hide();
    band_ = new RubberBand(pictureArea_);
    // No caption on screen names the picture; screen readers need one.
    live_->setAccessibleName("Picture");
    still_->setAccessibleName("Picture");
    column->addWidget(pictureArea_, 1);
    column->addWidget(createControlStrip());
    setCentralWidget(central);
    createMenus();
    createStatusBar();

    // The clock's tick; the core alone starts and stops it through SetTimerRunning.
    timer_ = new QTimer(this);
    timer_->setInterval(kTickMilliseconds);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &PlayerWindow::TickNow);
    connectActions();

    // Client area 1175 x 564, the menu and status bars outside it.
    resize(1175, 564 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
}

// The program's end also ends the link's PixelPump, so that none outlives the program.
PlayerWindow::~PlayerWindow() { core_->Close(); }

QWidget* PlayerWindow::createControlStrip() {
    strip_ = new QWidget(this);
    strip_->setObjectName("ControlStrip");
    strip_->setFixedHeight(kStripHeight);
    auto* column = new QVBoxLayout(strip_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    position_ = new QSlider(Qt::Horizontal, strip_);
    position_->setObjectName("PositionBar");
    position_->setAccessibleName("Position");
    // Empty range until SetTrackBar gives the opened video's maximum.
    position_->setRange(0, 0);
    column->addWidget(position_);
    // Leaves a kMarkBarHeight gap under the position bar; markBar_ is not in the layout and
    // placeMarkBar puts it into that gap by geometry.
    column->addSpacing(kMarkBarHeight);
    markBar_ = new QFrame(strip_);
    markBar_->setObjectName("MarkBar");
    markBar_->setAutoFillBackground(true);
    QPalette blue = markBar_->palette();
    blue.setColor(QPalette::Window, Qt::blue);
    markBar_->setPalette(blue);
    markBar_->hide();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 2);
    // The caption matches the slider's starting value of 50.
    volumeGroup_ = new QGroupBox(VolumeCaption(50), strip_);
    volumeGroup_->setObjectName("VolumeGroup");
    volume_ = new QSlider(Qt::Horizontal, volumeGroup_);
    volume_->setObjectName("VolumeBar");
    volume_->setRange(0, 100);
    volume_->setValue(50);
    volume_->setTickInterval(5);
    volume_->setTickPosition(QSlider::TicksBelow);
    (new QHBoxLayout(volumeGroup_))->addWidget(volume_);
    // Position 0 has rate 1, so this caption matches the slider's start.
    speedGroup_ = new QGroupBox(SpeedCaption(1), strip_);
    speedGroup_->setObjectName("SpeedGroup");
    speed_ = new QSlider(Qt::Horizontal, speedGroup_);
    speed_->setObjectName("SpeedBar");
    speed_->setRange(kLowestSpeed, kHighestSpeed);
    speed_->setValue(0);
    (new QHBoxLayout(speedGroup_))->addWidget(speed_);
    // With ActionsContextMenu, a right click on a group or its slider offers that slider's three
    // presets.
    for (QGroupBox* group : {volumeGroup_, speedGroup_}) {
        group->setContextMenuPolicy(Qt::ActionsContextMenu);
        group->layout()->setContentsMargins(4, 0, 4, 0);
    }
    for (QSlider* slider : {volume_, speed_}) slider->setContextMenuPolicy(Qt::ActionsContextMenu);
    volumeGroup_->addActions({actions_.volumeMute, actions_.volumeNormal, actions_.volumeMaximum});
    volume_->addActions({actions_.volumeMute, actions_.volumeNormal, actions_.volumeMaximum});
    speedGroup_->addActions({actions_.speedNormal, actions_.speedLowest, actions_.speedHighest});
    speed_->addActions({actions_.speedNormal, actions_.speedLowest, actions_.speedHighest});
    row->addWidget(volumeGroup_, 1);
    row->addWidget(speedGroup_, 1);

    const std::pair<QAction*, const char*> buttons[] = {
        {actions_.backOneFrame, "BackOneFrameButton"}, {actions_.oneSecondAgo, "OneSecondAgoButton"},
        {actions_.play, "PlayButton"},                 {actions_.pause, "PauseButton"},
        {actions_.oneSecondAhead, "OneSecondAheadButton"}, {actions_.forwardOneFrame, "ForwardOneFrameButton"}};
    for (const auto& [action, name] : buttons) {
        QPushButton* button = MakeCommandButton(strip_, action, action->text(), name);
        // Every button except Play and Pause shows its action's text as a tooltip.
        if (action != actions_.play && action != actions_.pause) button->setToolTip(action->text());
        row->addWidget(button);
    }
    column->addLayout(row);
    return strip_;
}

void PlayerWindow::createMenus() {
    QMenu* file = menuBar()->addMenu("File");
    file->addActions({actions_.savePicture, actions_.saveVideo, actions_.saveAudio});
    QMenu* selection = menuBar()->addMenu("Selection");
    selection->addActions({actions_.markBegin, actions_.markEnd});
    QMenu* scenes = menuBar()->addMenu("Scenes");
    scenes->addActions({actions_.newScene, actions_.scenesList});

    auto* popup = new QMenu(this);
    popup->setObjectName("PicturePopup");
    popup->addActions({actions_.play, actions_.pause});
    popup->addSeparator();
    popup->addAction(actions_.rewind);
    popup->addSeparator();
    popup->addActions({actions_.markBegin, actions_.markEnd});
    popup->addSeparator();
    popup->addActions({actions_.newScene, actions_.scenesList});
    // Both surfaces share one popup; the click point is mapped from the surface to the screen.
    for (QWidget* surface : {static_cast<QWidget*>(live_), static_cast<QWidget*>(still_)}) {
        surface->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(surface, &QWidget::customContextMenuRequested, popup,
                [popup, surface](QPoint at) { popup->popup(surface->mapToGlobal(at)); });
    }
}

void PlayerWindow::createStatusBar() {
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(this);
        // Object names PlayerPanel1 to PlayerPanel4, matching SetPanel's numbers.
        panel->setObjectName(QStringLiteral("PlayerPanel%1").arg(i + 1));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFixedWidth(kPanelWidths[i]);
        statusBar()->addWidget(panel);
        panels_[i] = panel;
    }
}

void PlayerWindow::connectActions() {
    connect(actions_.play, &QAction::triggered, this, [this] { core_->Play(); });
    connect(actions_.pause, &QAction::triggered, this, [this] { core_->Pause(); });
    connect(actions_.rewind, &QAction::triggered, this, [this] { core_->Rewind(); });
    connect(actions_.backOneFrame, &QAction::triggered, this, [this] { core_->Step(PlayerStep::BackOneFrame); });
    connect(actions_.oneSecondAgo, &QAction::triggered, this, [this] { core_->Step(PlayerStep::OneSecondAgo); });
    connect(actions_.oneSecondAhead, &QAction::triggered, this, [this] { core_->Step(PlayerStep::OneSecondAhead); });
    connect(actions_.forwardOneFrame, &QAction::triggered, this,
            [this] { core_->Step(PlayerStep::ForwardOneFrame); });
    connect(actions_.markBegin, &QAction::triggered, this, [this] { core_->MarkBegin(); });
    connect(actions_.markEnd, &QAction::triggered, this, [this] { core_->MarkEnd(); });
    connect(actions_.newScene, &QAction::triggered, this, [this] { exports_->NewScene(); });
    connect(actions_.scenesList, &QAction::triggered, this, [this] { exports_->ShowScenesList(); });
    connect(actions_.savePicture, &QAction::triggered, this, [this] { exports_->SavePicture(); });
    connect(actions_.saveVideo, &QAction::triggered, this, [this] { exports_->SaveVideo(); });
    connect(actions_.saveAudio, &QAction::triggered, this, [this] { exports_->SaveAudio(); });
    // Presets only move the slider; its valueChanged then reaches the core and the caption, so
    // there is one path for every speed or volume change.
    connect(actions_.speedNormal, &QAction::triggered, this, [this] { speed_->setValue(0); });
    connect(actions_.speedLowest, &QAction::triggered, this, [this] { speed_->setValue(kLowestSpeed); });
    connect(actions_.speedHighest, &QAction::triggered, this, [this] { speed_->setValue(kHighestSpeed); });
    connect(actions_.volumeMute, &QAction::triggered, this, [this] { volume_->setValue(0); });
    connect(actions_.volumeNormal, &QAction::triggered, this, [this] { volume_->setValue(50); });
    connect(actions_.volumeMaximum, &QAction::triggered, this, [this] { volume_->setValue(100); });

    // Moves made in SetTrackBar are not sent back as a user seek.
    connect(position_, &QSlider::valueChanged, this, [this](int value) {
        if (!programmaticMove_) core_->UserMove(value);
    });
    connect(speed_, &QSlider::valueChanged, this, [this](int value) {
        core_->SetSpeed(value);
        // The caption shows the core's rate, not the slider position, e.g. position -9 reads
        // "Speed: 0.1".
        speedGroup_->setTitle(SpeedCaption(core_->Rate()));
    });
    connect(volume_, &QSlider::valueChanged, this, [this](int value) {
        core_->SetVolume(value);
        volumeGroup_->setTitle(VolumeCaption(value));
    });
    connect(still_, &StillPicture::leftPressed, this, &PlayerWindow::beginRectangle);
    connect(still_, &StillPicture::mouseMoved, this, &PlayerWindow::dragRectangle);
    connect(still_, &StillPicture::released, this, &PlayerWindow::endRectangle);
}

void PlayerWindow::SetSceneReceiver(SceneReceiver* scenes) { exports_->SetSceneReceiver(scenes); }

// The window is shown and brought forward before the video is opened.
void PlayerWindow::Open(const QString& path, double startSeconds) {
    show();
    raise();
    core_->Open(path, startSeconds);
}

void PlayerWindow::Pause() { core_->Pause(); }
bool PlayerWindow::IsShowing() const { return isVisible(); }
void PlayerWindow::TickNow() { core_->Tick(); }

// Leaves the geometry as it was before a video is open or when PictureRect gives nothing. Example:
// an area of 1175 x 484 and a 1920 x 1080 video at rotation 0 give a proportion of 1.78 against
// 2.43, so the picture is 860 x 484 at x = 157.
void PlayerWindow::Layout() {
    if (!core_->Opened()) return;
    const VideoFacts& facts = core_->Facts();
    const auto picture = PictureRect(pictureArea_->size(), facts.width, facts.height, Turn().rotation);
    if (!picture) return;
    live_->setGeometry(*picture);
    still_->setGeometry(*picture);
    placeMarkBar();
}

// A duration of 0 or less is skipped, since MarkBarRect divides by it. Example: a position bar
// 1175 wide at x 0 has a groove of 1153; begin 30 and length 12 of 120 seconds give left 299 and
// width 115.
void PlayerWindow::placeMarkBar() {
    if (core_->Duration() <= 0) return;
    // The position bar's geometry is in the strip's coordinates, as are the mark bar's, since both
    // are the strip's children.
    markBar_->setGeometry(
        MarkBarRect(position_->geometry(), core_->BeginMark(), core_->SelectionLength(), core_->Duration()));
    markBar_->raise();
    markBar_->update();
}

bool PlayerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pictureArea_ && event->type() == QEvent::Resize) Layout();
    // Events are always passed on; the filter only watches.
    return QMainWindow::eventFilter(watched, event);
}

void PlayerWindow::closeEvent(QCloseEvent* event) {
    // The core is closed at every window close, not only at program end.
    core_->Close();
    event->accept();
}

// Playback pauses so the still does not change under the drag; `at` is in the still's pixels, so
// the still's offset puts the band in picture area coordinates.
void PlayerWindow::beginRectangle(QPoint at) {
    core_->Pause();
    band_->Place(at + still_->pos(), QSize(1, 1));
    band_->show();
    band_->raise();
    dragOrigin_ = at;
}

// Moves without a press (band hidden) are ignored; the size is end minus origin, negative when
// dragging left or up.
void PlayerWindow::dragRectangle(QPoint at) {
    if (!band_->isVisible()) return;
    band_->Place(dragOrigin_ + still_->pos(), QSize(at.x() - dragOrigin_.x(), at.y() - dragOrigin_.y()));
}

// The last move is applied before the band hides; the exports get both points in the still's
// pixels together with its size.
void PlayerWindow::endRectangle(QPoint at) {
    if (!band_->isVisible()) return;
    dragRectangle(at);
    band_->hide();
    exports_->SaveRectangle(dragOrigin_, at, still_->size());
}

void PlayerWindow::ShowMessage(const QString& text) { options_.dialogs->ShowMessage(this, kCaption, text); }
void PlayerWindow::SetCaption(const QString& text) { setWindowTitle(text); }
void PlayerWindow::SetPanel(int panel, const QString& text) {
    // Numbers outside 1 to 4 are ignored.
    if (panel >= 1 && panel <= 4) panels_[panel - 1]->setText(text);
}

// The maximum is set before the value, or the value would be cut to the old maximum: with an old
// maximum of 100, position 3000 would land at 100. A negative maximum becomes 0.
void PlayerWindow::SetTrackBar(int position, int maximum) {
    programmaticMove_ = true;
    position_->setMaximum(std::max(0, maximum));
    position_->setValue(position);
    programmaticMove_ = false;
}

void PlayerWindow::SetTimerRunning(bool running) {
    if (running)
        timer_->start();
    else
        timer_->stop();
}

void PlayerWindow::ShowLive() {
    live_->show();
    still_->hide();
}

void PlayerWindow::ShowStill(const QImage& picture) {
    still_->SetPicture(picture);
    still_->show();
    still_->raise();
    // The band is raised again so a drag stays drawn above the still just shown.
    band_->raise();
}

void PlayerWindow::DrawFrame(const QImage& picture) {
    live_->SetPicture(picture);
    // A frame fetched while paused (a step or a seek) is what the user sees.
    if (still_->isVisible()) still_->SetPicture(picture);
}

void PlayerWindow::Relayout() { Layout(); }

void PlayerWindow::ShowMarkBar(bool shown) {
    // The bar is placed before it is shown, so it never appears at stale marks.
    if (shown) placeMarkBar();
    markBar_->setVisible(shown);
}

FrameTurn PlayerWindow::Turn() const {
    // Read anew at each call, so a changed rotation applies at the next Layout; without a settings
    // function the default PlayerSettings apply.
    const PlayerSettings settings = options_.settings ? options_.settings() : PlayerSettings();
    return {settings.rotation, settings.mirrorLeftRight, settings.mirrorUpDown};
}

}  // namespace quiltor::desktop

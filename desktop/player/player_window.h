#pragma once
// TForm3, the player window ("Player"), as a shell: the picture area, the control strip
// with the position track bar, the blue mark bar, volume, speed and the step buttons,
// the status bar, the menus and the popups. The player's logic is PlayerCore; the marks'
// hand-over and the saves are PlayerExports.

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "player/player_core.h"
#include "mainwindow/event_loop_waits.h"
#include "mainwindow/logic/pixel_pump_link.h"
#include "mainwindow/logic/process_starter.h"
#include "player/sound_graph.h"
#include "player/source_player.h"
#include "settings/player_settings.h"

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QSlider;
class QTimer;

namespace quiltor::desktop {

class LiveSurface;
class PlayerExports;
class RubberBand;
class SceneReceiver;
class StillPicture;
class UserDialogs;

struct PlayerWindowOptions {
    QString programDirectory;  // PixelPump
    UserDialogs* dialogs = nullptr;  // not owned
    std::function<PlayerSettings()> settings;  // read at every use
    // Stand-ins for tests; the real PixelPump link and Qt Multimedia when empty.
    std::unique_ptr<FrameLink> link;
    std::unique_ptr<SoundGraph> sound;
};

// The commands of the player window, made once and shared by menus, popups and buttons.
struct PlayerActions {
    explicit PlayerActions(QObject* owner);
    QAction* play;
    QAction* pause;
    QAction* rewind;
    QAction* backOneFrame;
    QAction* oneSecondAgo;
    QAction* oneSecondAhead;
    QAction* forwardOneFrame;
    QAction* markBegin;
    QAction* markEnd;
    QAction* newScene;
    QAction* scenesList;
    QAction* savePicture;
    QAction* saveVideo;
    QAction* saveAudio;
    QAction* speedNormal;
    QAction* speedLowest;
    QAction* speedHighest;
    QAction* volumeMute;
    QAction* volumeNormal;
    QAction* volumeMaximum;
};

class PlayerWindow : public QMainWindow, public SourcePlayer, private PlayerView {
    Q_OBJECT
public:
    PlayerWindow(QWidget* owner, PlayerWindowOptions options);
    ~PlayerWindow() override;

    void Open(const QString& path, double startSeconds) override;
    void Pause() override;
    bool IsShowing() const override;
    void Layout() override;

    void SetSceneReceiver(SceneReceiver* scenes);
    const PlayerActions& Actions() const { return actions_; }
    PlayerCore& Core() { return *core_; }
    PlayerExports& Exports() { return *exports_; }
    // Drives one timer tick (tests run it without waiting for the timer).
    void TickNow();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createMenus();
    QWidget* createControlStrip();
    void createStatusBar();
    void connectActions();
    void placeMarkBar();
    void beginRectangle(QPoint at);
    void dragRectangle(QPoint at);
    void endRectangle(QPoint at);

    // PlayerView
    void ShowMessage(const QString& text) override;
    void SetCaption(const QString& text) override;
    void SetPanel(int panel, const QString& text) override;
    void SetTrackBar(int position, int maximum) override;
    void SetTimerRunning(bool running) override;
    void ShowLive() override;
    void ShowStill(const QImage& picture) override;
    void DrawFrame(const QImage& picture) override;
    void Relayout() override;
    void ShowMarkBar(bool shown) override;
    FrameTurn Turn() const override;

    // The real link's starter and waits (the window keeps painting; clicks wait).
    DetachedProcessStarter starter_;
    EventLoopWaiter waiter_{EventLoopWaiter::UserInput::Held};
    PlayerWindowOptions options_;
    PlayerActions actions_;
    std::unique_ptr<PlayerCore> core_;
    std::unique_ptr<PlayerExports> exports_;
    QTimer* timer_ = nullptr;
    bool programmaticMove_ = false;

    QWidget* pictureArea_ = nullptr;
    LiveSurface* live_ = nullptr;
    StillPicture* still_ = nullptr;
    RubberBand* band_ = nullptr;
    QPoint dragOrigin_;
    QWidget* strip_ = nullptr;
    QSlider* position_ = nullptr;
    QFrame* markBar_ = nullptr;
    QGroupBox* volumeGroup_ = nullptr;
    QSlider* volume_ = nullptr;
    QGroupBox* speedGroup_ = nullptr;
    QSlider* speed_ = nullptr;
    std::array<QLabel*, 4> panels_{};
};

}  // namespace quiltor::desktop

#pragma once
// What the player does with the marked stretch and the frame picture: hands the
// stretch to the scenes list, writes the picture or a rectangle of it, and cuts the
// stretch as video or sound with ffmpeg (started with an argument list, never a shell).

#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

#include "player/save_rules.h"
#include "settings/player_settings.h"

class QImage;
class QWidget;

namespace quiltor::desktop {

class PlayerCore;
class SceneReceiver;
class UserDialogs;

class PlayerExports {
public:
    PlayerExports(QWidget* parent, UserDialogs& dialogs, PlayerCore& core, std::function<PlayerSettings()> settings);

    void SetSceneReceiver(SceneReceiver* scenes) { scenes_ = scenes; }

    void NewScene();
    void ShowScenesList();
    void SavePicture();
    void SaveVideo();
    void SaveAudio();
    // A drag on the still picture (its own pixels) from `origin` to `end`.
    void SaveRectangle(QPoint origin, QPoint end, QSize still);

    // The dialog, the extension rule and "Rewrite data?"; nothing when the user stops.
    std::optional<QString> ChooseOutputFile(SaveKind kind);

private:
    // The ffmpeg to start, after "Nothing selected!" and "not found" are ruled out.
    std::optional<QString> ffmpegForCut();
    void writePicture(const QImage& picture, const QString& path);

    QWidget* parent_;
    UserDialogs& dialogs_;
    PlayerCore& core_;
    std::function<PlayerSettings()> settings_;
    SceneReceiver* scenes_ = nullptr;
};

}  // namespace quiltor::desktop

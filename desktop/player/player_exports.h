#pragma once
// What the player does with the marked stretch and the frame picture: hands the
// stretch to the scenes list, writes the picture or a rectangle of it, and cuts the
// stretch as video or sound with ffmpeg (started with an argument list, never a shell).
// Every save writes beside its file under a temporary name and takes the file's name
// only when complete, so a failed save leaves a file already there as it was.

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <list>
#include <memory>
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
    // Running cuts are killed, and their part files removed.
    ~PlayerExports();
    PlayerExports(const PlayerExports&) = delete;
    PlayerExports& operator=(const PlayerExports&) = delete;

    void SetSceneReceiver(SceneReceiver* scenes) { scenes_ = scenes; }

    void NewScene();
    void ShowScenesList();
    void SavePicture();
    void SaveVideo();
    void SaveAudio();
    // A drag on the still picture (its own pixels) from `origin` to `end`.
    void SaveRectangle(QPoint origin, QPoint end, QSize still);

    // The dialog, the extension rule, the refusal of the video being played and
    // "Rewrite data?"; nothing when the user stops or the name is refused. A file already
    // there stays until the save replaces it.
    std::optional<QString> ChooseOutputFile(SaveKind kind);

    // Video cuts still running (they are not waited for).
    int RunningCuts() const { return static_cast<int>(cuts_.size()); }

private:
    struct Cut;
    // The ffmpeg to start, after "Nothing selected!" and "not found" are ruled out.
    std::optional<QString> ffmpegForCut();
    void writePicture(const QImage& picture, const QString& path);
    // Starts ffmpeg writing into a part file beside `output`; `arguments` gets the part
    // file's name. Nothing (and a message) when it could not start.
    Cut* startCut(const QString& ffmpeg, const QString& output,
                  const std::function<QStringList(const QString& part)>& arguments);
    // Gives the part file the output's name when ffmpeg made it, else says why not.
    void cutEnded(Cut* cut, const std::optional<std::string>& startFailure);

    QWidget* parent_;
    UserDialogs& dialogs_;
    PlayerCore& core_;
    std::function<PlayerSettings()> settings_;
    SceneReceiver* scenes_ = nullptr;
    std::list<std::unique_ptr<Cut>> cuts_;
};

}  // namespace quiltor::desktop

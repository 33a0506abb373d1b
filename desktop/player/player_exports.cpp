#include "player/player_exports.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <cmath>

#include "common/safe_file.h"
#include "common/text.h"
#include "mainwindow/user_dialogs.h"
#include "player/player_core.h"
#include "scenes/scene_receiver.h"

namespace quiltor::desktop {
namespace {

constexpr const char* kCaption = "Player";

QString DialogCaption(SaveKind kind) {
    switch (kind) {
        case SaveKind::Picture: return "Save picture";
        case SaveKind::Video: return "Save video";
        case SaveKind::Sound: return "Save audio";
    }
    return QString();
}

}  // namespace

PlayerExports::PlayerExports(QWidget* parent, UserDialogs& dialogs, PlayerCore& core,
                             std::function<PlayerSettings()> settings)
    : parent_(parent), dialogs_(dialogs), core_(core), settings_(std::move(settings)) {}

void PlayerExports::NewScene() {
    if (!scenes_) return;
    scenes_->NewScene(core_.Path(), QString::fromStdString(FormatDecimal(std::floor(core_.BeginMark()))),
                      QString::fromStdString(FormatDecimal(std::floor(core_.SelectionLength()))));
}

void PlayerExports::ShowScenesList() {
    if (scenes_) scenes_->ShowList();
}

std::optional<QString> PlayerExports::ChooseOutputFile(SaveKind kind) {
    int filter = 0;
    const QString chosen = dialogs_.SaveFile(parent_, DialogCaption(kind), SaveFilters(kind), &filter);
    if (chosen.isEmpty()) return std::nullopt;
    const QString path = FinalSaveName(kind, chosen, filter + 1, settings_().pictureFormat);
    if (QFileInfo::exists(path)) {
        if (!dialogs_.Ask(parent_, "File exists", "Rewrite data?")) return std::nullopt;
        QFile::remove(path);
    }
    return QFileInfo(path).absoluteFilePath();
}

void PlayerExports::writePicture(const QImage& picture, const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);  // 24 bits a pixel
    if (!rgb.save(&buffer, PictureFileFormat(path))) {
        dialogs_.ShowMessage(parent_, kCaption, "Can't write the picture " + path);
        return;
    }
    const auto written = WriteFileAtomically(path.toStdString(), std::string_view(bytes.constData(), bytes.size()));
    if (!written) dialogs_.ShowMessage(parent_, kCaption, QString::fromStdString(written.message()));
}

void PlayerExports::SavePicture() {
    const QImage picture = core_.Picture();  // the frame as shown, before the dialog can change it
    if (const auto path = ChooseOutputFile(SaveKind::Picture)) writePicture(picture, *path);
}

void PlayerExports::SaveRectangle(QPoint origin, QPoint end, QSize still) {
    const QImage picture = core_.Picture();
    const auto path = ChooseOutputFile(SaveKind::Picture);
    if (!path) return;
    writePicture(picture.copy(FrameRectangle(origin, end, still, picture.size())), *path);
}

std::optional<QString> PlayerExports::ffmpegForCut() {
    if (core_.SelectionLength() <= 0) {
        dialogs_.ShowMessage(parent_, kCaption, "Nothing selected!");
        return std::nullopt;
    }
    const QString ffmpeg = FindFfmpeg(QString::fromStdString(settings_().ffmpegPath));
    if (ffmpeg.isEmpty()) {
        dialogs_.ShowMessage(parent_, kCaption, "FFMPEG.exe not found! Please install and select it.");
        return std::nullopt;
    }
    return ffmpeg;
}

void PlayerExports::SaveVideo() {
    const auto ffmpeg = ffmpegForCut();
    if (!ffmpeg) return;
    const auto output = ChooseOutputFile(SaveKind::Video);
    if (!output) return;
    const PlayerSettings settings = settings_();
    const CutRequest cut{core_.Path(), core_.BeginMark(), core_.SelectionLength(), *output};
    // Runs beside the program; several cuts may run at once. It never reads our input.
    QProcess process;
    process.setProgram(*ffmpeg);
    process.setArguments(SaveVideoArguments(
        cut, settings.bitrate, VideoFilters(settings.rotation, settings.mirrorLeftRight, settings.mirrorUpDown)));
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        dialogs_.ShowMessage(parent_, kCaption, "Can't start " + *ffmpeg);
}

void PlayerExports::SaveAudio() {
    const auto ffmpeg = ffmpegForCut();
    if (!ffmpeg) return;
    const auto output = ChooseOutputFile(SaveKind::Sound);
    if (!output) return;
    const CutRequest cut{core_.Path(), core_.BeginMark(), core_.SelectionLength(), *output};
    // Waited for, as the cut is short; the window keeps painting and the player's ticks
    // are turned away until ffmpeg ends.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) loop.quit();
    });
    const bool heldBefore = core_.HoldTicks();
    process.start(*ffmpeg, SaveAudioArguments(cut));
    if (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
    core_.ReleaseTicks(heldBefore);
}

}  // namespace quiltor::desktop

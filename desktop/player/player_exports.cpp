/*
 * Carries out the player's save commands. A picture, or a rectangle of it, is encoded in memory
 * and then written atomically; a video or sound stretch is cut by an ffmpeg child process writing
 * into a pending part file. Each cut stays owned by cuts_ until its finished or start-failure
 * signal reaches cutEnded, which judges the result, commits the part or says why not, and drops
 * the cut. Video cuts run beside the player, while a sound cut is waited for in a local event loop
 * with the player's ticks held.
 */
#include "player/player_exports.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cmath>

#include "common/safe_file.h"
#include "common/text.h"
#include "mainwindow/user_dialogs.h"
#include "player/player_core.h"
#include "scenes/scene_cut.h"
#include "scenes/scene_receiver.h"
#include "shared/child_process.h"

namespace quiltor::desktop {
namespace {

constexpr const char* kCaption = "Player";

QString DialogCaption(SaveKind kind) {
    switch (kind) {
        case SaveKind::Picture: return "Save picture";
        case SaveKind::Video: return "Save video";
        case SaveKind::Sound: return "Save audio";
    }
    // Reached only for a value outside the three kinds, which gives an empty caption.
    return QString();
}

// The extension ffmpeg chooses its container by, kept on the part file's name.
std::string OutputExtension(const QString& output) {
    return FileExtension(QFile::encodeName(output).toStdString());
}

}  // namespace

// One ffmpeg run and the part file it writes. The process goes first, killed and waited
// for, so that nothing writes into the part file as it is removed.
struct PlayerExports::Cut {
    QString output;
    PendingFile part;  // removed unless committed
    LastErrorLine errors;
    std::function<void()> whenEnded;
    std::unique_ptr<QProcess> process;

    Cut(QString output, PendingFile part) : output(std::move(output)), part(std::move(part)) {}
    // Runs when a cut is dropped without having ended, such as when PlayerExports is destroyed
    // with cuts still in cuts_; disconnecting first keeps the kill's signals from reaching
    // cutEnded for a cut being destroyed.
    ~Cut() {
        if (!process) return;
        process->disconnect();
        process->kill();
        process->waitForFinished(5000);
    }
};

PlayerExports::PlayerExports(QWidget* parent, UserDialogs& dialogs, PlayerCore& core,
                             std::function<PlayerSettings()> settings)
    : parent_(parent), dialogs_(dialogs), core_(core), settings_(std::move(settings)) {}

PlayerExports::~PlayerExports() = default;

void PlayerExports::NewScene() {
    if (!scenes_) return;
    // The begin mark and the length are floored to whole seconds, so a mark at 12.7 s and a length
    // of 3.4 s reach the scene as 12 and 3.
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
    // The dialog's zero-based filter position is passed one-based, so the first filter arrives as
    // 1.
    const QString path = FinalSaveName(kind, chosen, filter + 1, settings_().pictureFormat);
    if (const auto refused = RefusedSaveOutput(path, core_.Path())) {
        dialogs_.ShowMessage(parent_, kCaption, *refused);
        return std::nullopt;
    }
    // Nothing is removed here: the save replaces the file only once it is complete.
    if (QFileInfo::exists(path) && !dialogs_.Ask(parent_, "File exists", "Rewrite data?")) return std::nullopt;
    // The name is made absolute, so a relative answer keeps naming the same file however the
    // current directory changes later.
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
    // Because encoding happens in memory first, a failed encoding writes nothing to disk.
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
    // FrameRectangle maps the drag points from the still widget's size onto the picture's size,
    // and the copy is taken from the picture captured before the dialog opened.
    writePicture(picture.copy(FrameRectangle(origin, end, still, picture.size())), *path);
}

std::optional<QString> PlayerExports::ffmpegForCut() {
    // A length of zero, which is also the state before any MarkEnd, is refused before any dialog
    // opens.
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

PlayerExports::Cut* PlayerExports::startCut(const QString& ffmpeg, const QString& output,
                                             const std::function<QStringList(const QString& part)>& arguments) {
    auto part = PendingFile::Create(QFile::encodeName(output).toStdString(), {.extension = OutputExtension(output)});
    // When the part file cannot be created, no process exists yet, nothing joins cuts_, and the
    // caller gets null.
    if (!part) {
        dialogs_.ShowMessage(parent_, kCaption, QString::fromStdString(part.message()));
        return nullptr;
    }
    auto owned = std::make_unique<Cut>(output, std::move(*part));
    Cut* cut = owned.get();
    cut->process = std::make_unique<QProcess>();
    QProcess& process = *cut->process;
    // ffmpeg takes no input from the player, and only its error stream is read, for the failure's
    // last line.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    EndWithParent(process);
    // Draining stderr as it arrives passes it to errors, whose Line() is given to CutFailure when
    // the cut ends.
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                     [cut] { cut->errors.Add(cut->process->readAllStandardError().toStdString()); });
    // finished and a start failure both end the cut; exactly one of them arrives.
    QObject::connect(&process, &QProcess::finished, &process, [this, cut] { cutEnded(cut, std::nullopt); });
    // Only FailedToStart ends the cut here; a crash still emits finished, and CutFailure then
    // judges it by the exit status.
    QObject::connect(&process, &QProcess::errorOccurred, &process, [this, cut, ffmpeg](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            cutEnded(cut, "can't run \"" + ffmpeg.toStdString() + "\": " + cut->process->errorString().toStdString());
    });
    // The cut joins cuts_ before start, because a start failure can reach cutEnded during start
    // itself, and cutEnded finds cuts only through cuts_.
    cuts_.push_back(std::move(owned));
    process.start(ffmpeg, arguments(QFile::decodeName(cut->part.temporaryPath().c_str())));
    // A start failure may have ended the cut already.
    const bool running = std::any_of(cuts_.begin(), cuts_.end(), [cut](const auto& c) { return c.get() == cut; });
    // Null tells SaveAudio there is nothing to wait for, since whenEnded could no longer be
    // called.
    return running ? cut : nullptr;
}

void PlayerExports::cutEnded(Cut* cut, const std::optional<std::string>& startFailure) {
    const auto found = std::find_if(cuts_.begin(), cuts_.end(), [cut](const auto& c) { return c.get() == cut; });
    // A cut that has already ended is ignored, so a second signal for it does nothing.
    if (found == cuts_.end()) return;
    std::unique_ptr<Cut> ended = std::move(*found);
    cuts_.erase(found);
    QProcess& process = *ended->process;
    std::optional<std::string> failure = startFailure;
    if (!failure) {
        ended->errors.Add(process.readAllStandardError().toStdString());
        const QFileInfo part(QFile::decodeName(ended->part.temporaryPath().c_str()));
        // CutFailure weighs the exit status, the exit code, the part file's size (-1 when ffmpeg
        // left no file) and the last error line.
        failure = CutFailure({.normalExit = process.exitStatus() == QProcess::NormalExit,
                              .exitCode = process.exitCode(),
                              .outputBytes = part.isFile() ? part.size() : -1,
                              .errorLine = ended->errors.Line()});
    }
    // Only a cut judged good is committed over the chosen name; any other part is removed when
    // ended goes out of scope at the end of this function.
    if (!failure) {
        if (const auto committed = ended->part.Commit(); !committed) failure = committed.message();
    }
    // The process object is in its own signal: the loop deletes it afterwards.
    process.disconnect();
    ended->process.release()->deleteLater();
    // whenEnded runs before the failure message, so a waiting SaveAudio loop has already been told
    // to quit when the message box opens its own loop.
    if (ended->whenEnded) ended->whenEnded();
    if (failure)
        dialogs_.ShowMessage(parent_, kCaption,
                             "Can't save " + ended->output + ": " + QString::fromStdString(*failure));
}

void PlayerExports::SaveVideo() {
    const auto ffmpeg = ffmpegForCut();
    if (!ffmpeg) return;
    const auto output = ChooseOutputFile(SaveKind::Video);
    if (!output) return;
    const PlayerSettings settings = settings_();
    // The settings are read once, so the rotation and mirrors in force when the save starts apply
    // to the whole cut.
    const QString filters = VideoFilters(settings.rotation, settings.mirrorLeftRight, settings.mirrorUpDown);
    // Runs beside the player, watched; several cuts may run at once.
    startCut(*ffmpeg, *output, [&](const QString& part) {
        return SaveVideoArguments({core_.Path(), core_.BeginMark(), core_.SelectionLength(), part}, settings.bitrate,
                                  filters);
    });
}

void PlayerExports::SaveAudio() {
    const auto ffmpeg = ffmpegForCut();
    if (!ffmpeg) return;
    const auto output = ChooseOutputFile(SaveKind::Sound);
    if (!output) return;
    // Waited for, as the cut is short; the window keeps painting and the player's ticks
    // are turned away until ffmpeg ends.
    const bool heldBefore = core_.HoldTicks();
    Cut* cut = startCut(*ffmpeg, *output, [&](const QString& part) {
        return SaveAudioArguments({core_.Path(), core_.BeginMark(), core_.SelectionLength(), part});
    });
    if (cut) {
        QEventLoop loop;
        cut->whenEnded = [&loop] { loop.quit(); };
        // User input stays queued while the loop runs, so no other command can start, but process
        // signals and painting still arrive.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // The earlier hold state is restored rather than cleared, so a hold that was already in place
    // before this save stays.
    core_.ReleaseTicks(heldBefore);
}

}  // namespace quiltor::desktop

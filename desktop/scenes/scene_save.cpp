#include "scenes/scene_save.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

#include "common/file_identity.h"
#include "common/safe_file.h"
#include "common/text.h"
#include "shared/child_process.h"

namespace quiltor::desktop {
namespace {

// A message box with more lines than this is a wall nobody reads.
constexpr std::size_t kListedCuts = 10;

QString Scenes(int count) { return QString("%1 %2").arg(count).arg(count == 1 ? "scene" : "scenes"); }

QString FailedCutLines(const std::vector<FailedCut>& cuts) {
    QString text;
    for (std::size_t i = 0; i < cuts.size() && i < kListedCuts; ++i) {
        const FailedCut& cut = cuts[i];
        text += QString("\nscene %1").arg(cut.row);
        if (!cut.title.empty()) text += " \"" + QString::fromStdString(cut.title) + "\"";
        text += ": " + QString::fromStdString(cut.reason);
    }
    if (cuts.size() > kListedCuts) text += QString("\nand %1 more").arg(cuts.size() - kListedCuts);
    return text;
}

}  // namespace

QString SaveEndMessage(const SaveOutcome& outcome) {
    const QString path = "\"" + outcome.path + "\"";
    const QString withoutVideo =
        outcome.failedCuts.empty()
            ? QString()
            : QString("\n%1 without video, because the cut failed:")
                      .arg(Scenes(static_cast<int>(outcome.failedCuts.size()))) +
                  FailedCutLines(outcome.failedCuts);
    switch (outcome.end) {
        case SaveEnd::Finished:
            if (outcome.failedCuts.empty()) return "Export finished";
            return QString("%1 saved in %2.").arg(Scenes(outcome.saved), path) + withoutVideo;
        case SaveEnd::Stopped: return QString("The save was stopped; %1 was not written").arg(path);
        case SaveEnd::Failed: break;
    }
    if (outcome.saved == 0) return outcome.error + QString("\n%1 was not written.").arg(path);
    return outcome.error +
           QString("\nThe save stopped there; %1 holds the %2 saved before it.").arg(path, Scenes(outcome.saved)) +
           withoutVideo;
}

std::string CatalogueFileName(const std::string& chosen, bool exists) {
    if (exists) return chosen;
    const std::size_t nameStart = chosen.size() - FileNamePart(chosen).size();
    const std::size_t extension = chosen.size() - FileExtension(chosen).size();
    if (chosen.empty() || nameStart == chosen.size()) return chosen;  // a folder: MaySaveAt says so
    if (extension > nameStart && extension + 1 < chosen.size()) return chosen;
    // "name." has a point but no extension: the point is not doubled.
    return chosen + (chosen.back() == '.' ? "sqlite" : ".sqlite");
}

int RowReadingFrom(const std::vector<SceneRow>& rows, const std::string& path) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (SameFile(rows[i][kColumnFile], path)) return static_cast<int>(i + 1);
    return 0;
}

int ParallelCutsFor(std::size_t rows) {
    const int cores = std::max(1, QThread::idealThreadCount());
    return static_cast<int>(std::clamp<std::size_t>(rows, 1, static_cast<std::size_t>(cores)));
}

SceneSaveJob::SceneSaveJob(std::vector<SceneRow> rows, PendingSceneDatabase database, SceneSaveOptions options,
                           QObject* parent)
    : QObject(parent),
      rows_(std::move(rows)),
      database_(std::move(database)),
      databasePath_(QFile::decodeName(QByteArray::fromStdString(database_->Target()))),
      options_(std::move(options)) {}

SceneSaveJob::~SceneSaveJob() {
    // Ended with the program: as Abort; the members then remove the unfinished file and
    // the cuts, so the chosen name keeps what it held.
    if (running_) {
        running_ = false;
        StopCuts();
    }
}

QString SceneSaveJob::CutPath(std::size_t index) const {
    return QString::fromStdString(cutFolder_->path()) + QString("/cut-%1.ogv").arg(index + 1);
}

void SceneSaveJob::Start() {
    running_ = true;
    // A fresh folder that only this save uses: ffmpeg's output names cannot be taken
    // by anything planted beforehand, and the end of the save removes it whole.
    if (options_.temporaryFolder.isEmpty()) {
        End(SaveEnd::Failed, "Can't make a folder for the cuts: there is no temporary folder");
        return;
    }
    auto folder = CutFolder::Create(QFile::encodeName(options_.temporaryFolder).toStdString());
    if (!folder) {
        End(SaveEnd::Failed, QString::fromStdString(folder.message()));
        return;
    }
    cutFolder_.emplace(std::move(*folder));
    // Should this program die in the save, its next start removes the unfinished file
    // too; without the note only that cleaning is lost, so the save goes on.
    (void)cutFolder_->NoteLeftover(database_->TemporaryPath());
    auto insert = database_->Database().Prepare(InsertSceneStatement());
    if (!insert) {
        End(SaveEnd::Failed, QString::fromStdString(insert.message()));
        return;
    }
    insert_.emplace(std::move(*insert));
    cuts_.resize(rows_.size());
    errorLines_.assign(rows_.size(), LastErrorLine());
    cutDone_.assign(rows_.size(), false);
    cutFailures_.assign(rows_.size(), std::nullopt);
    StartCuts();
    InsertReadyRows();  // an empty table ends at once
}

void SceneSaveJob::StartCuts() {
    const auto running = [&] {
        return std::count_if(cuts_.begin(), cuts_.end(), [](const auto& p) { return p != nullptr; });
    };
    while (running_ && nextCut_ < rows_.size() && running() < std::max(1, options_.parallelCuts)) {
        const std::size_t index = nextCut_++;
        auto process = std::make_unique<QProcess>();
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        EndWithParent(*process);
        QProcess* raw = process.get();
        connect(raw, &QProcess::readyReadStandardError, this,
                [this, raw, index] { errorLines_[index].Add(raw->readAllStandardError().toStdString()); });
        // finished and a start failure both end the cut; exactly one of them arrives.
        connect(raw, &QProcess::finished, this, [this, index] { CutEnded(index, std::nullopt); });
        connect(raw, &QProcess::errorOccurred, this, [this, raw, index](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                CutEnded(index, "can't run \"" + options_.ffmpeg.toStdString() +
                                    "\": " + raw->errorString().toStdString());
        });
        cuts_[index] = std::move(process);
        raw->start(options_.ffmpeg, CutArguments(rows_[index], options_.bitrateMbits, CutPath(index)));
    }
}

void SceneSaveJob::CutEnded(std::size_t index, const std::optional<std::string>& startFailure) {
    if (!running_ || !cuts_[index]) return;
    QProcess& process = *cuts_[index];
    if (startFailure) {
        cutFailures_[index] = startFailure;
    } else {
        errorLines_[index].Add(process.readAllStandardError().toStdString());
        const QFileInfo cut(CutPath(index));
        cutFailures_[index] = CutFailure({.normalExit = process.exitStatus() == QProcess::NormalExit,
                                          .exitCode = process.exitCode(),
                                          .outputBytes = cut.isFile() ? cut.size() : -1,
                                          .errorLine = errorLines_[index].Line()});
    }
    // The process object may be in its own signal: let the loop delete it.
    cuts_[index].release()->deleteLater();
    cutDone_[index] = true;
    InsertReadyRows();
    StartCuts();
}

void SceneSaveJob::InsertReadyRows() {
    while (running_ && nextInsert_ < rows_.size() && cutDone_[nextInsert_]) {
        const std::size_t index = nextInsert_;
        const QString cut = CutPath(index);
        std::optional<std::string> failure = cutFailures_[index];
        std::optional<std::string> video;
        if (!failure) {
            Result<std::string> read = ReadRegularFile(QFile::encodeName(cut).toStdString());
            if (read) video = std::move(*read);
            else failure = read.message();
        }
        // A scene whose cut failed is still saved, without its video.
        const Result<void> inserted =
            InsertScene(*insert_, rows_[index], video ? std::optional<std::string_view>(*video) : std::nullopt);
        if (!inserted) {
            End(SaveEnd::Failed, QString::fromStdString(inserted.message()));
            return;
        }
        ++saved_;
        if (failure) failedCuts_.push_back({static_cast<int>(index + 1), rows_[index][kColumnTitle], *failure});
        QFile::remove(cut);
        ++nextInsert_;
        emit RowDone(static_cast<int>(index + 1));
    }
    if (running_ && nextInsert_ == rows_.size()) End(SaveEnd::Finished, QString());
}

void SceneSaveJob::StopCuts() {
    for (auto& process : cuts_) {
        if (!process) continue;
        process->disconnect(this);
        process->kill();
        process->waitForFinished(5000);
        process.reset();
    }
}

void SceneSaveJob::Abort() {
    if (!running_) return;
    End(SaveEnd::Stopped, QString());
}

void SceneSaveJob::End(SaveEnd end, const QString& error) {
    running_ = false;
    StopCuts();
    insert_.reset();
    SaveOutcome outcome;
    outcome.end = end;
    outcome.path = databasePath_;
    outcome.error = error;
    // What was inserted before an SQL failure stays under the chosen name; a save that
    // inserted nothing leaves the older file there as it was.
    if (end == SaveEnd::Finished || (end == SaveEnd::Failed && saved_ > 0)) {
        if (const Result<void> committed = database_->Commit()) {
            outcome.saved = saved_;
            outcome.failedCuts = failedCuts_;
        } else {
            outcome.end = SaveEnd::Failed;
            outcome.error = (error.isEmpty() ? QString() : error + "\n") + QString::fromStdString(committed.message());
        }
    }
    database_.reset();  // a file not committed goes with it
    cutFolder_.reset();
    emit Ended(outcome.end, SaveEndMessage(outcome), outcome.saved);
}

}  // namespace quiltor::desktop

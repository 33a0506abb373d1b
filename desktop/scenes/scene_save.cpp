#include "scenes/scene_save.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/safe_file.h"
#include "scenes/scene_cut.h"
#include "shared/child_process.h"

namespace quiltor::desktop {

int ParallelCutsFor(std::size_t rows) {
    const int cores = std::max(1, QThread::idealThreadCount());
    return static_cast<int>(std::clamp<std::size_t>(rows, 1, static_cast<std::size_t>(cores)));
}

SceneSaveJob::SceneSaveJob(std::vector<SceneRow> rows, SqliteDatabase database, QString databasePath,
                           SceneSaveOptions options, QObject* parent)
    : QObject(parent),
      rows_(std::move(rows)),
      database_(std::move(database)),
      databasePath_(std::move(databasePath)),
      options_(std::move(options)) {}

SceneSaveJob::~SceneSaveJob() {
    // Ended with the program: as Abort, so no half-saved file is left under the name.
    if (running_) {
        running_ = false;
        StopCuts();
        RemoveWhatWasWritten(true);
    }
}

void SceneSaveJob::RemoveWhatWasWritten(bool databaseToo) {
    if (!cutFolder_.isEmpty()) QDir(cutFolder_).removeRecursively();
    insert_.reset();
    database_.reset();  // closes the file before it may be removed
    if (databaseToo) {
        QFile::remove(databasePath_);
        QFile::remove(databasePath_ + "-journal");
    }
}

QString SceneSaveJob::CutPath(std::size_t index) const {
    return cutFolder_ + QString("/cut-%1.ogv").arg(index + 1);
}

void SceneSaveJob::Start() {
    running_ = true;
    // A fresh folder that only this save uses: ffmpeg's output names cannot be taken
    // by anything planted beforehand, and Abort removes the folder whole.
    QByteArray pattern = QFile::encodeName(options_.temporaryFolder + "/scenes-XXXXXX");
    if (options_.temporaryFolder.isEmpty() || !mkdtemp(pattern.data())) {
        End(SaveEnd::Failed,
            QString("Can't make a folder for the cuts in \"%1\": %2")
                .arg(options_.temporaryFolder, options_.temporaryFolder.isEmpty() ? "no temporary folder"
                                                                                  : std::strerror(errno)));
        return;
    }
    cutFolder_ = QFile::decodeName(pattern);
    auto insert = database_->Prepare(InsertSceneStatement());
    if (!insert) {
        End(SaveEnd::Failed, QString::fromStdString(insert.message()));
        return;
    }
    insert_.emplace(std::move(*insert));
    cuts_.resize(rows_.size());
    cutDone_.assign(rows_.size(), false);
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
        process->setStandardErrorFile(QProcess::nullDevice());
        EndWithParent(*process);
        QProcess* raw = process.get();
        // finished and a start failure both end the cut; exactly one of them arrives.
        connect(raw, &QProcess::finished, this, [this, index] { CutEnded(index); });
        connect(raw, &QProcess::errorOccurred, this, [this, index](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) CutEnded(index);
        });
        cuts_[index] = std::move(process);
        raw->start(options_.ffmpeg, CutArguments(rows_[index], options_.bitrateMbits, CutPath(index)));
    }
}

void SceneSaveJob::CutEnded(std::size_t index) {
    if (!running_ || !cuts_[index]) return;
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
        // A cut that ffmpeg did not make leaves its row out, without a message.
        const Result<std::string> video = ReadRegularFile(QFile::encodeName(cut).toStdString());
        if (video) {
            const Result<void> inserted = InsertScene(*insert_, rows_[index], *video);
            if (!inserted) {
                End(SaveEnd::Failed, QString::fromStdString(inserted.message()));
                return;
            }
        }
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

void SceneSaveJob::End(SaveEnd end, const QString& message) {
    running_ = false;
    StopCuts();
    RemoveWhatWasWritten(end == SaveEnd::Stopped);
    emit Ended(end, message);
}

}  // namespace quiltor::desktop

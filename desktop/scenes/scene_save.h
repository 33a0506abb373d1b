#pragma once
// SceneSaveJob: writes the scenes into a new database file, each with its cut made by
// ffmpeg. Cuts run in parallel (at most `parallelCuts` ffmpeg processes, each into its
// own file in a locked folder inside the private temporary folder); records are still
// inserted in table order, so the file equals a sequential save. The file is written
// under a temporary name and takes the chosen name only when the save ends, so an
// aborted or killed save leaves the older file of that name as it was. Everything runs
// from the event loop, so the window keeps painting.

#include <QObject>
#include <QProcess>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scenes/cut_folder.h"
#include "scenes/scene_cut.h"
#include "scenes/scene_database.h"
#include "scenes/scene_table.h"

namespace quiltor::desktop {

struct SceneSaveOptions {
    QString ffmpeg = "ffmpeg";  // the program
    int bitrateMbits = 10;
    QString temporaryFolder;    // the private folder; the cuts go into a fresh folder inside
    int parallelCuts = 1;       // 1: one cut after another
};

enum class SaveEnd {
    Finished,  // every row saved, a row whose cut failed without its video
    Failed,    // an SQL statement failed (the records before it stay), or the file could not be made or named
    Stopped,   // aborted: the chosen name holds what it held before
};

// A scene saved without its video.
struct FailedCut {
    int row = 0;  // 1, 2, ...
    std::string title;
    std::string reason;  // ffmpeg's last line of error, or why there is no cut
};

// How a save ended, for the message the user reads.
struct SaveOutcome {
    SaveEnd end = SaveEnd::Finished;
    QString path;    // the chosen name
    QString error;   // Failed: SQLite's message, or why the file could not be made or named
    int saved = 0;   // the records now under `path`; 0 when it was not written
    std::vector<FailedCut> failedCuts;  // among those records
};

// "Export finished" only when every scene is saved with its cut; else what happened,
// naming the scenes without a video and why.
QString SaveEndMessage(const SaveOutcome& outcome);

// The save dialog's filters: catalogues first, then any file.
inline constexpr const char* kCatalogueFilters = "SQLite catalogue (*.sqlite);;All files (*)";

// The name a catalogue is saved under: the chosen one, with ".sqlite" added when its
// file name has no extension (a leading point starts a name, not an extension; "name."
// becomes "name.sqlite"). A name that `exists` already, a file or a folder the user
// picked, is kept as it is.
std::string CatalogueFileName(const std::string& chosen, bool exists);

// The first row (1, 2, ...) whose File cell names the file `path` names, or 0: a save
// into it would destroy a scene's own video.
int RowReadingFrom(const std::vector<SceneRow>& rows, const std::string& path);

class SceneSaveJob : public QObject {
    Q_OBJECT
public:
    // `database` holds the table 'scenes'.
    SceneSaveJob(std::vector<SceneRow> rows, PendingSceneDatabase database, SceneSaveOptions options,
                 QObject* parent = nullptr);
    ~SceneSaveJob() override;

    void Start();
    void Abort();
    bool Running() const { return running_; }

signals:
    // `row` (1, 2, ...) has been inserted, with or without its video.
    void RowDone(int row);
    // Emitted once; `message` is SaveEndMessage's, `saved` the records now under the
    // chosen name (ids 1, 2, ... for table rows 1, 2, ...).
    void Ended(quiltor::desktop::SaveEnd end, const QString& message, int saved);

private:
    void StartCuts();
    void CutEnded(std::size_t index, const std::optional<std::string>& startFailure);
    void InsertReadyRows();
    void End(SaveEnd end, const QString& error);
    void StopCuts();
    QString CutPath(std::size_t index) const;

    std::vector<SceneRow> rows_;
    std::optional<PendingSceneDatabase> database_;
    std::optional<SqliteStatement> insert_;
    QString databasePath_;
    SceneSaveOptions options_;
    std::optional<CutFolder> cutFolder_;
    std::vector<std::unique_ptr<QProcess>> cuts_;
    std::vector<LastErrorLine> errorLines_;
    std::vector<bool> cutDone_;
    std::vector<std::optional<std::string>> cutFailures_;  // by row; nothing: the cut is there
    std::vector<FailedCut> failedCuts_;
    int saved_ = 0;
    std::size_t nextCut_ = 0;
    std::size_t nextInsert_ = 0;
    bool running_ = false;
};

// One ffmpeg per core, but no more than there are rows.
int ParallelCutsFor(std::size_t rows);

}  // namespace quiltor::desktop

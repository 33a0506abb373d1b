#pragma once
// SceneSaveJob: writes the scenes into an open database, each with its cut made by
// ffmpeg. Cuts run in parallel (at most `parallelCuts` ffmpeg processes, each into its
// own file in a fresh folder inside the private temporary folder); records are still
// inserted in table order, so the file equals a sequential save. Everything runs from
// the event loop, so the window keeps painting; Abort ends the running cuts and removes
// their files and the database file.

#include <QObject>
#include <QProcess>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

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
    Finished,  // every row done; rows without a cut are left out
    Failed,    // an SQL statement failed (the records before it stay) or no cut folder
    Stopped,   // aborted: nothing is left under the database's name
};

class SceneSaveJob : public QObject {
    Q_OBJECT
public:
    // `database` is open on `databasePath` and holds the table 'scenes'.
    SceneSaveJob(std::vector<SceneRow> rows, SqliteDatabase database, QString databasePath, SceneSaveOptions options,
                 QObject* parent = nullptr);
    ~SceneSaveJob() override;

    void Start();
    void Abort();
    bool Running() const { return running_; }

signals:
    // `row` (1, 2, ...) has been handled: inserted or left out.
    void RowDone(int row);
    // Emitted once; `message` is SQLite's own for Failed.
    void Ended(quiltor::desktop::SaveEnd end, const QString& message);

private:
    void StartCuts();
    void CutEnded(std::size_t index);
    void InsertReadyRows();
    void End(SaveEnd end, const QString& message);
    void StopCuts();
    // The cut folder always; the database file after Abort.
    void RemoveWhatWasWritten(bool databaseToo);
    QString CutPath(std::size_t index) const;

    std::vector<SceneRow> rows_;
    std::optional<SqliteDatabase> database_;
    std::optional<SqliteStatement> insert_;
    QString databasePath_;
    SceneSaveOptions options_;
    QString cutFolder_;
    std::vector<std::unique_ptr<QProcess>> cuts_;
    std::vector<bool> cutDone_;
    std::size_t nextCut_ = 0;
    std::size_t nextInsert_ = 0;
    bool running_ = false;
};

// One ffmpeg per core, but no more than there are rows.
int ParallelCutsFor(std::size_t rows);

}  // namespace quiltor::desktop

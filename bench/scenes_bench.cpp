// The scenes save: 32 scenes of 10 s cut from one recording, one ffmpeg after another
// against one per core, measured side by side; the two files must hold the same records.
//   scenes_bench CLIP [SCENES] [SECONDS]

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "scenes/scene_database.h"
#include "scenes/scene_save.h"

using namespace quiltor::desktop;

namespace {

// Times one whole save into a new database at path: opens it, creates the scenes table, runs a
// SceneSaveJob and waits in a local event loop for its Ended signal. Gives seconds, or -1 when the
// open, the table or the save fails.
double Save(const std::vector<SceneRow>& rows, const QString& path, const SceneSaveOptions& options) {
    QElapsedTimer timer;
    timer.start();
    auto database = PendingSceneDatabase::Open(path.toStdString());
    if (!database || !database->Database().Execute(CreateScenesStatement())) return -1;
    SceneSaveJob job(rows, std::move(*database), options);
    bool ok = false;
    QEventLoop loop;
    QObject::connect(&job, &SceneSaveJob::Ended, [&](SaveEnd end, const QString& message) {
        ok = end == SaveEnd::Finished;
        if (!ok) std::fprintf(stderr, "scenes_bench: the save failed: %s\n", qPrintable(message));
        loop.quit();
    });
    job.Start();
    // The only quit is in the Ended handler, so the loop is entered only while the job still runs.
    if (job.Running()) loop.exec();
    // elapsed() counts milliseconds, so 2500 gives 2.5 s.
    return ok ? timer.elapsed() / 1000.0 : -1;
}

// Every column as text, the video as its size, record by record.
QStringList Records(const QString& path) {
    QStringList lines;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM scenes ORDER BY id", -1, &query, nullptr);
    // A failed open or prepare leaves query null, and then no lines are given.
    while (query && sqlite3_step(query) == SQLITE_ROW) {
        QString line;
        for (int i = 0; i < sqlite3_column_count(query); ++i) {
            const bool blob = sqlite3_column_type(query, i) == SQLITE_BLOB;
            // Each field becomes its SQLite type code, a colon, its text and a '|'. A blob gives
            // only its byte count, so two videos of the same size compare equal.
            line += QString::number(sqlite3_column_type(query, i)) + ":" +
                    (blob ? QString::number(sqlite3_column_bytes(query, i))
                          : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, i)))) +
                    "|";
        }
        lines << line;
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("Usage: scenes_bench CLIP [SCENES] [SECONDS]\n", stderr);
        return 1;
    }
    const QString clip = QString::fromLocal8Bit(argv[1]);
    const int scenes = argc > 2 ? std::atoi(argv[2]) : 32;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
    QTemporaryDir work;
    // Only the owner may read, write or enter the work folder.
    QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    std::vector<SceneRow> rows;
    for (int i = 0; i < scenes; ++i) {
        SceneRow row;
        row[kColumnPriority] = "1";
        row[kColumnTitle] = "scene " + std::to_string(i + 1);
        row[kColumnFile] = clip.toStdString();
        // Positions cycle through five values: i = 0, 1, 2, 3, 4 gives 0, 40, 30, 20, 10, and i =
        // 5 starts again at 0.
        row[kColumnPosition] = std::to_string(i * 40 % 50);  // stretches spread over the recording
        row[kColumnDuration] = std::to_string(seconds);
        rows.push_back(row);
    }
    SceneSaveOptions options;
    options.temporaryFolder = work.path();
    options.parallelCuts = 1;
    // The same rows and options go into separate files, first with one cut at a time and then with
    // ParallelCutsFor the row count.
    const double sequential = Save(rows, work.filePath("sequential.sqlite"), options);
    options.parallelCuts = ParallelCutsFor(rows.size());
    const double parallel = Save(rows, work.filePath("parallel.sqlite"), options);
    if (sequential < 0 || parallel < 0) return 1;

    const QStringList one = Records(work.filePath("sequential.sqlite"));
    const QStringList other = Records(work.filePath("parallel.sqlite"));
    // Besides matching, the records must number exactly one per scene, so two equally short
    // results still count as different.
    const bool same = one == other && one.size() == scenes;
    std::printf("  %d scenes of %d s, one cut after another:   %7.3f s\n", scenes, seconds, sequential);
    std::printf("  the same, %d cuts at a time:                %7.3f s\n", options.parallelCuts, parallel);
    std::printf("  parallel / sequential:  %.2f   (goal: at most 0.25 on 8 cores)\n", parallel / sequential);
    std::printf("  records (every column, blob sizes): %s\n", same ? "identical" : "DIFFERENT");
    return same ? 0 : 1;
}

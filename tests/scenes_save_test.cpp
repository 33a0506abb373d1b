// Saving the scenes list into an SQLite file: the records read back with the SQLite C
// API, the cuts made by the real ffmpeg, the parallel save against the sequential one,
// cuts that fail, Abort, SQL failures, a save killed in the middle, and the window's
// questions and messages. Then the catalogue in the window again: Open, Play cut,
// Verify and Report.

#include <signal.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVariant>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "scenes/catalogue_report.h"
#include "scenes/cut_folder.h"
#include "scenes/save_progress_window.h"
#include "scenes/scene_database.h"
#include "scenes/scene_save.h"
#include "scenes/scenes_list_window.h"
#include "settings/app_paths.h"
#include "support/child_process.h"
#include "support/csv_cells.h"
#include "support/frame_video.h"
#include "support/process.h"
#include "support/qt_test_main.h"
#include "support/scripted_dialogs.h"

using namespace quiltor::desktop;
using namespace quiltor::testing;

namespace {

constexpr int kWait = 120000;  // ms; generous, a loaded machine cuts slowly

// One record as SQLite gives it back: the storage class and the value of each column.
struct Column {
    QString type;  // "null", "integer", "real", "text", "blob"
    QVariant value;
};
using Record = QMap<QString, Column>;

QList<Record> ReadRecords(const QString& path) {
    QList<Record> records;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        qWarning("cannot open %s", qPrintable(path));
        return records;
    }
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM scenes ORDER BY id", -1, &query, nullptr);
    while (query && sqlite3_step(query) == SQLITE_ROW) {
        Record record;
        for (int i = 0; i < sqlite3_column_count(query); ++i) {
            Column column;
            switch (sqlite3_column_type(query, i)) {
                case SQLITE_NULL: column.type = "null"; break;
                case SQLITE_INTEGER:
                    column.type = "integer";
                    column.value = static_cast<qlonglong>(sqlite3_column_int64(query, i));
                    break;
                case SQLITE_FLOAT:
                    column.type = "real";
                    column.value = sqlite3_column_double(query, i);
                    break;
                case SQLITE_TEXT:
                    column.type = "text";
                    column.value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, i)),
                                                     sqlite3_column_bytes(query, i));
                    break;
                default:
                    column.type = "blob";
                    column.value = QByteArray(static_cast<const char*>(sqlite3_column_blob(query, i)),
                                              sqlite3_column_bytes(query, i));
            }
            record[sqlite3_column_name(query, i)] = column;
        }
        records << record;
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return records;
}

// The first column of every row a query gives.
QStringList FirstColumn(const QString& path, const char* sql) {
    QStringList names;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &query, nullptr);
    while (query && sqlite3_step(query) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    sqlite3_finalize(query);
    sqlite3_close(db);
    return names;
}

QStringList TableNames(const QString& path) {
    return FirstColumn(path, "SELECT name FROM sqlite_master WHERE type IN ('table','index')");
}

QStringList ColumnNames(const QString& path) { return FirstColumn(path, "SELECT name FROM pragma_table_info('scenes')"); }

SceneRow Row(const QString& file, const QString& position, const QString& duration, const QString& title = {}) {
    SceneRow row;
    row[kColumnFile] = file.toStdString();
    row[kColumnPosition] = position.toStdString();
    row[kColumnDuration] = duration.toStdString();
    row[kColumnTitle] = title.toStdString();
    row[kColumnPriority] = "1";
    return row;
}

// The first frame's number and the frame count of a cut held in a blob.
std::pair<int, int> CutFrames(const QByteArray& blob) {
    const QString path = QString::fromStdString(NewTempDir()) + "/cut.ogv";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(blob) != blob.size()) return {-1, 0};
    file.close();
    cv::VideoCapture capture(path.toStdString(), cv::CAP_FFMPEG);
    cv::Mat frame;
    int first = -1, count = 0;
    while (capture.read(frame)) {
        if (count++ == 0) first = DecodeRegion(frame, cv::Rect(0, 0, frame.cols, frame.rows));
    }
    return {first, count};
}

// A small shell script, executable, as a stand-in for ffmpeg. Its words: $2 the input,
// $4 the position, $9 the output file.
QString Script(const QString& path, const QString& body) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(("#!/bin/sh\n" + body).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A stand-in for ffmpeg: writes the words it got into its output file, so a blob shows
// both what ffmpeg was asked and that the whole file was stored; refuses a missing input.
QString FakeFfmpeg(const QString& folder, const QString& extra = {}) {
    return Script(folder + "/fake-ffmpeg",
                  "[ -f \"$2\" ] || { echo \"$2: No such file or directory\" >&2; exit 1; }\n" + extra +
                      "printf '%s|%s|%s|%s|%s|%s|%s|%s' \"$1\" \"$2\" \"$3\" \"$4\" \"$5\" \"$6\" \"$7\" \"$8\" "
                      "> \"$9\"\n");
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
}

// A stand-in for ffmpeg that never ends its cut: it writes its process id into a file
// in `pids` and sleeps. Positions in `quick` ("0|1") are cut at once instead.
QString SlowFfmpeg(const QString& folder, const QString& pids, const QString& quick = "-") {
    QDir().mkpath(pids);
    return Script(folder + "/slow-ffmpeg-" + QFileInfo(pids).fileName(),
                  "case \"$4\" in " + quick + ") printf 'cut at %s' \"$4\" > \"$9\"; exit 0;; esac\n" +
                      "echo $$ > \"" + pids + "/$4.tmp\" && mv \"" + pids + "/$4.tmp\" \"" + pids + "/$4\"\n" +
                      "exec sleep 60\n");
}

// The process ids the slow stand-in wrote.
QList<pid_t> Pids(const QString& pids) {
    QList<pid_t> list;
    for (const QString& name : QDir(pids).entryList(QDir::Files)) {
        if (name.endsWith(".tmp")) continue;
        list << FileBytes(pids + "/" + name).trimmed().toInt();
    }
    return list;
}

// Whether process `pid` has ended (an unreaped zombie has ended too).
bool Ended(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z" || text.mid(close + 2, 1) == "X";
}

// The scenes list window with its progress window, its dialogs answered by the test.
struct WindowRig {
    ScriptedDialogs dialogs;
    PlayerSettings settings;
    QStringList played;  // what the source player was asked to play
    QWidget owner;
    ScenesListWindow window;
    SaveProgressWindow progress;

    WindowRig(const QString& ffmpeg, const QString& temporary)
        : window({[this] { return settings; }, temporary, &dialogs, 0, [this](const QString& cut) { played << cut; }},
                 &owner),
          progress(&owner) {
        settings.ffmpegPath = ffmpeg.toStdString();
        window.SetProgressWindow(&progress);
    }
};

struct SaveRun {
    SaveEnd end = SaveEnd::Failed;
    QString message;
    QList<int> rowsDone;
};

// Creates the database at `path` and runs a save job over `rows` to its end.
SaveRun RunSave(const std::vector<SceneRow>& rows, const QString& path, const SceneSaveOptions& options,
                const std::function<void(SceneSaveJob&)>& whileRunning = {}, const std::string& moreSql = {}) {
    SaveRun run;
    auto database = PendingSceneDatabase::Open(path.toStdString());
    if (!database || !database->Database().Execute(CreateScenesStatement())) return run;
    if (!moreSql.empty() && !database->Database().Execute(moreSql)) return run;
    SceneSaveJob job(rows, std::move(*database), options);
    bool ended = false;
    QObject::connect(&job, &SceneSaveJob::RowDone, [&](int row) { run.rowsDone << row; });
    QObject::connect(&job, &SceneSaveJob::Ended, [&](SaveEnd end, const QString& message) {
        ended = true;
        run.end = end;
        run.message = message;
    });
    job.Start();
    if (whileRunning) whileRunning(job);
    if (!QTest::qWaitFor([&] { return ended; }, kWait)) qWarning("the save did not end in time");
    return run;
}

QStringList FolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QByteArray Sha256(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

void RunSql(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qWarning("%s: %s", qPrintable(sql), error ? error : "?");
    sqlite3_free(error);
    sqlite3_close(db);
}

// The cells of every grid row as the window shows them.
QList<QStringList> GridRows(ScenesListWindow& window) {
    auto* grid = window.findChild<QTableWidget*>("StringGrid1");
    QList<QStringList> rows;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < grid->columnCount(); ++column) cells << grid->item(row, column)->text();
        rows << cells;
    }
    return rows;
}

// The verdict a row shows, and whether it is tinted.
QString RowTip(ScenesListWindow& window, int row) {
    return window.findChild<QTableWidget*>("StringGrid1")->item(row - 1, kColumnTitle)->toolTip();
}

}  // namespace

class ScenesSaveTest : public QObject {
    Q_OBJECT

    QString folder_;     // the test's files
    QString temporary_;  // stands for the program's private temporary folder
    QString video_;      // 100 frame-coded frames at 25 fps

private slots:
    void initTestCase() {
        folder_ = QString::fromStdString(NewTempDir());
        temporary_ = folder_ + "/private";
        QVERIFY(QDir().mkdir(temporary_));
        QFile::setPermissions(temporary_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        video_ = folder_ + "/it's; \"a\" $(video).mkv";  // a name no shell would pass on intact
        CodedVideo coded;
        coded.frames = 100;
        WriteCodedVideo(video_.toStdString(), coded);
    }

    // Two scenes cut by the real ffmpeg with a missing file between them: every type,
    // NULL, the number rule, the cut's frames, consecutive ids, nothing left behind. The
    // scene whose cut fails is saved without video, and the message says why.
    void realSaveStoresRecordsAsTyped() {
        const QString path = folder_ + "/real.sqlite";
        std::vector<SceneRow> rows = {Row(video_, "0", "1", "it's \"quoted\"; DROP TABLE scenes; --"),
                                      Row(folder_ + "/missing.mkv", "0", "1", "missing"),
                                      Row(video_, "2", "1", "second")};
        rows[0][kColumnScene] = "chase";
        rows[0][kColumnPriority] = "10";
        rows[0][kColumnDate] = "2024-05-01";
        rows[0][kColumnTime] = "12:00";
        rows[0][kColumnLocation] = "Rue de l'Université; Paris";
        rows[0][kColumnLatitude] = "56.5abc";
        rows[0][kColumnLongitude] = "abc";
        rows[0][kColumnPersons] = "O'Brien, \"Bob\"";
        rows[0][kColumnDescription] = "line one\nline two; 'three'";
        rows[2][kColumnPriority] = "";  // an empty priority is stored as given
        rows[2][kColumnLatitude] = "48.8583701";

        SceneSaveOptions options;
        options.temporaryFolder = temporary_;
        options.parallelCuts = 2;
        const SaveRun run = RunSave(rows, path, options);
        QCOMPARE(run.end, SaveEnd::Finished);
        QCOMPARE(run.message, "3 scenes saved in \"" + path + "\".\n1 scene without video, because the cut failed:\n" +
                                  "scene 2 \"missing\": " + folder_ + "/missing.mkv: No such file or directory");
        QCOMPARE(run.rowsDone, (QList<int>{1, 2, 3}));
        QCOMPARE(TableNames(path), QStringList({"scenes", "sqlite_sequence"}));

        const QList<Record> records = ReadRecords(path);
        QCOMPARE(records.size(), 3);
        const Record& first = records[0];
        const Record& missing = records[1];
        const Record& second = records[2];
        QCOMPARE(first["id"].value.toLongLong(), 1);
        QCOMPARE(missing["id"].value.toLongLong(), 2);
        QCOMPARE(second["id"].value.toLongLong(), 3);
        QCOMPARE(missing["title"].value.toString(), QString("missing"));
        QCOMPARE(missing["video"].type, QString("null"));
        QCOMPARE(missing["file"].value.toString(), folder_ + "/missing.mkv");
        QCOMPARE(second["title"].value.toString(), QString("second"));

        const auto expectText = [&](const char* column, const std::string& text) {
            QCOMPARE(first[column].type, QString("text"));
            QCOMPARE(first[column].value.toString(), QString::fromStdString(text));
        };
        expectText("scene", rows[0][kColumnScene]);
        expectText("date", rows[0][kColumnDate]);
        expectText("time", rows[0][kColumnTime]);
        expectText("title", rows[0][kColumnTitle]);
        expectText("location", rows[0][kColumnLocation]);
        expectText("persons", rows[0][kColumnPersons]);
        expectText("description", rows[0][kColumnDescription]);
        expectText("file", video_.toStdString());
        QCOMPARE(first["priority"].type, QString("integer"));
        QCOMPARE(first["priority"].value.toLongLong(), 10);
        QCOMPARE(second["priority"].type, QString("text"));  // no integer to convert to
        QCOMPARE(first["latitude"].type, QString("real"));
        QCOMPARE(first["latitude"].value.toDouble(), 56.5);
        QCOMPARE(first["longitude"].value.toDouble(), 0.0);
        QCOMPARE(first["position"].value.toDouble(), 0.0);
        QCOMPARE(first["duration"].value.toDouble(), 1.0);
        QCOMPARE(second["latitude"].value.toDouble(), 48.8583701);
        QCOMPARE(second["longitude"].type, QString("null"));
        QCOMPARE(second["position"].value.toDouble(), 2.0);

        QCOMPARE(first["video"].type, QString("blob"));
        const QByteArray firstVideo = first["video"].value.toByteArray();
        QVERIFY(firstVideo.startsWith("OggS"));
        // Each cut is stored with its SHA-256, after the columns earlier versions wrote.
        QCOMPARE(ColumnNames(path), QStringList({"id", "scene", "priority", "date", "time", "title", "location",
                                                 "latitude", "longitude", "persons", "description", "file",
                                                 "position", "duration", "video", "sha256"}));
        QCOMPARE(first["sha256"].type, QString("text"));
        QCOMPARE(first["sha256"].value.toByteArray(), Sha256(firstVideo));
        QCOMPARE(second["sha256"].value.toByteArray(), Sha256(second["video"].value.toByteArray()));
        QCOMPARE(missing["sha256"].type, QString("null"));
        const auto [firstFrame, firstCount] = CutFrames(firstVideo);
        const auto [secondFrame, secondCount] = CutFrames(second["video"].value.toByteArray());
        QCOMPARE(firstFrame, 0);
        QCOMPARE(secondFrame, 50);  // 2 s at 25 fps
        QVERIFY2(firstCount >= 24 && firstCount <= 26, qPrintable(QString::number(firstCount)));
        QVERIFY2(secondCount >= 24 && secondCount <= 26, qPrintable(QString::number(secondCount)));

        QCOMPARE(FolderEntries(temporary_), QStringList());  // the cuts are gone
    }

    // With a stand-in ffmpeg the blob must be byte for byte the file it wrote, and the
    // words it got must be the cells unchanged.
    void blobIsTheWholeCutAndArgumentsAreTheCells() {
        const QString path = folder_ + "/args.sqlite";
        SceneSaveOptions options;
        options.temporaryFolder = temporary_;
        options.ffmpeg = FakeFfmpeg(folder_);
        options.bitrateMbits = 80;
        const SaveRun run = RunSave({Row(video_, "1.5", "2; rm -rf /"), Row(folder_ + "/none", "0", "1")}, path,
                                    options);
        QCOMPARE(run.end, SaveEnd::Finished);
        const QList<Record> records = ReadRecords(path);
        QCOMPARE(records.size(), 2);
        QCOMPARE(QString::fromUtf8(records[0]["video"].value.toByteArray()),
                 "-i|" + video_ + "|-ss|1.5|-t|2; rm -rf /|-b:v|80000000");
        QCOMPARE(records[0]["duration"].value.toDouble(), 2.0);
        QCOMPARE(records[1]["video"].type, QString("null"));
    }

    // The parallel save writes the same records as the sequential one.
    void parallelSaveEqualsSequentialSave() {
        std::vector<SceneRow> rows;
        for (int i = 0; i < 6; ++i) {
            rows.push_back(Row(i == 3 ? folder_ + "/missing.mkv" : video_, QString::number(i * 0.5), "0.5",
                               QString("scene %1").arg(i)));
            rows.back()[kColumnLatitude] = std::to_string(50 + i) + ".25";
        }
        SceneSaveOptions options;
        options.temporaryFolder = temporary_;
        options.parallelCuts = 1;
        const QString sequential = folder_ + "/sequential.sqlite";
        const QString parallel = folder_ + "/parallel.sqlite";
        QCOMPARE(RunSave(rows, sequential, options).end, SaveEnd::Finished);
        options.parallelCuts = 4;
        QCOMPARE(RunSave(rows, parallel, options).end, SaveEnd::Finished);

        const QList<Record> one = ReadRecords(sequential);
        const QList<Record> other = ReadRecords(parallel);
        QCOMPARE(one.size(), 6);
        QCOMPARE(other.size(), one.size());
        for (int i = 0; i < one.size(); ++i) {
            QCOMPARE(one[i].keys(), other[i].keys());
            for (const QString& key : one[i].keys()) {
                QCOMPARE(one[i][key].type, other[i][key].type);
                if (key == "video")  // Ogg streams carry random serial numbers: compare sizes
                    QCOMPARE(one[i][key].value.toByteArray().size(), other[i][key].value.toByteArray().size());
                else if (key == "sha256")  // so their hashes differ too: each is its own cut's
                    QCOMPARE(other[i][key].value.toByteArray(),
                             other[i]["video"].type == "null" ? QByteArray() : Sha256(other[i]["video"].value.toByteArray()));
                else
                    QCOMPARE(one[i][key].value, other[i][key].value);
            }
        }
        QCOMPARE(one[3]["title"].value.toString(), QString("scene 3"));
        QCOMPARE(one[3]["video"].type, QString("null"));
        QCOMPARE(one[4]["title"].value.toString(), QString("scene 4"));
        QCOMPARE(one[4]["id"].value.toLongLong(), 5);
    }

    // Abort ends the running cuts and leaves no cut behind; the file of the chosen name
    // keeps what it held, and no new file is left beside it.
    void abortLeavesTheOlderFile() {
        const QString path = folder_ + "/stopped.sqlite";
        WriteBytes(path, "the older file");
        const QString pids = folder_ + "/abort-pids";
        SceneSaveOptions options;
        options.temporaryFolder = temporary_;
        options.ffmpeg = SlowFfmpeg(folder_, pids);
        options.parallelCuts = 2;
        std::vector<SceneRow> rows;
        for (int i = 0; i < 4; ++i) rows.push_back(Row(video_, QString::number(i), "1"));
        const SaveRun run = RunSave(rows, path, options, [&](SceneSaveJob& job) {
            QTRY_COMPARE_WITH_TIMEOUT(Pids(pids).size(), 2, kWait);  // the cuts are running
            QVERIFY(job.Running());
            QCOMPARE(FolderEntries(temporary_).size(), 1);  // the save's own cut folder
            job.Abort();
        });
        QCOMPARE(run.end, SaveEnd::Stopped);
        QCOMPARE(run.message, "The save was stopped; \"" + path + "\" was not written");
        QVERIFY(run.rowsDone.isEmpty());
        QCOMPARE(FileBytes(path), QByteArray("the older file"));
        QCOMPARE(FolderEntries(folder_).filter("stopped.sqlite"), QStringList{"stopped.sqlite"});
        QCOMPARE(FolderEntries(temporary_), QStringList());
        for (const pid_t pid : Pids(pids)) QVERIFY2(Ended(pid), qPrintable(QString::number(pid)));
    }

    // A failing insert ends the save with SQLite's own message. What was inserted before
    // it replaces the older file, and the message says so; with nothing inserted, the
    // older file stays as it was.
    void sqlFailureKeepsTheRecordsBefore_data() {
        QTest::addColumn<QString>("moreSql");
        QTest::addColumn<QString>("cut");  // the stand-in's lines before it writes its cut
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("kept");  // the titles saved; none: the older file stays
        const QString refuse = "CREATE TRIGGER refuse BEFORE INSERT ON scenes WHEN NEW.title = '%1' "
                               "BEGIN SELECT RAISE(ABORT, 'the trigger refused %1'); END";
        QTest::newRow("refused second") << refuse.arg("two") << QString() << "the trigger refused two"
                                        << QStringList{"one"};
        QTest::newRow("refused first") << refuse.arg("one") << QString() << "the trigger refused one" << QStringList();
        // 60 kB cuts on 4 kB pages: the first fits in 25 pages, the second does not.
        QTest::newRow("disk full") << "PRAGMA max_page_count = 25"
                                   << "head -c 60000 /dev/zero > \"$9\"; exit 0\n"
                                   << "database or disk is full" << QStringList{"one"};
    }
    void sqlFailureKeepsTheRecordsBefore() {
        QFETCH(QString, moreSql);
        QFETCH(QString, cut);
        QFETCH(QString, error);
        QFETCH(QStringList, kept);
        const QString path = folder_ + "/failed.sqlite";
        WriteBytes(path, "the older file");
        SceneSaveOptions options;
        options.temporaryFolder = temporary_;
        options.ffmpeg = FakeFfmpeg(folder_, cut);
        options.parallelCuts = 3;
        const SaveRun run = RunSave(
            {Row(video_, "0", "1", "one"), Row(video_, "0", "1", "two"), Row(video_, "0", "1", "three")}, path,
            options, {}, moreSql.toStdString());
        QCOMPARE(run.end, SaveEnd::Failed);
        if (kept.isEmpty()) {
            QCOMPARE(run.message, error + "\n\"" + path + "\" was not written.");
            QVERIFY(run.rowsDone.isEmpty());
            QCOMPARE(FileBytes(path), QByteArray("the older file"));
        } else {
            QCOMPARE(run.message,
                     error + "\nThe save stopped there; \"" + path + "\" holds the 1 scene saved before it.");
            QCOMPARE(run.rowsDone, QList<int>{1});
            const QList<Record> records = ReadRecords(path);
            QCOMPARE(records.size(), kept.size());
            QCOMPARE(records[0]["title"].value.toString(), kept[0]);
            QCOMPARE(records[0]["video"].type, QString("blob"));
        }
        QCOMPARE(FolderEntries(folder_).filter("failed.sqlite"), QStringList{"failed.sqlite"});
        QCOMPARE(FolderEntries(temporary_), QStringList());
    }

    // A save still running when its window goes (the program ends) leaves nothing either.
    void endingTheProgramDuringASaveLeavesNoFile() {
        const QString path = folder_ + "/ended.sqlite";
        const QString pids = folder_ + "/ended-pids";
        SceneSaveOptions options;
        options.temporaryFolder = temporary_;
        options.ffmpeg = SlowFfmpeg(folder_, pids);
        {
            auto database = PendingSceneDatabase::Open(path.toStdString());
            QVERIFY(database && database->Database().Execute(CreateScenesStatement()));
            SceneSaveJob job({Row(video_, "0", "1")}, std::move(*database), options);
            job.Start();
            QTRY_COMPARE_WITH_TIMEOUT(Pids(pids).size(), 1, kWait);
            QVERIFY(job.Running());
        }
        QVERIFY(FolderEntries(folder_).filter("ended.sqlite").isEmpty());
        QCOMPARE(FolderEntries(temporary_), QStringList());
        QVERIFY(Ended(Pids(pids).value(0)));
    }

    // A cut counts only when ffmpeg ends normally with code 0 and leaves a non-empty file:
    // else the scene is saved without video, and the message names it with ffmpeg's last
    // line of error instead of "Export finished".
    void failedCutsAreSavedWithoutVideo_data() {
        QTest::addColumn<QString>("ffmpeg");  // the stand-in's script, or a program that is not there
        QTest::addColumn<QString>("reason");  // what the message says of each scene
        QTest::newRow("fails") << "echo 'Unknown encoder' >&2\necho 'Conversion failed!  ' >&2\nexit 1\n"
                               << "Conversion failed!";
        QTest::newRow("half a file, then code 1")
            << "printf 'OggS half a cut' > \"$9\"\nprintf 'frame=   12 fps=0.0\\r' >&2\n"
               "printf 'av_interleaved_write_frame(): No space left on device\\n\\n' >&2\nexit 1\n"
            << "av_interleaved_write_frame(): No space left on device";
        QTest::newRow("progress only, code 1") << "printf 'frame=  1\\rframe=  2\\r' >&2\nexit 1\n" << "frame=  2";
        QTest::newRow("silent, code 3") << "exit 3\n" << "ffmpeg ended with code 3";
        QTest::newRow("killed") << "printf 'OggS' > \"$9\"\nkill -9 $$\n" << "ffmpeg was ended by a signal";
        QTest::newRow("empty file, code 0") << ": > \"$9\"\nexit 0\n" << "ffmpeg wrote an empty video file";
        QTest::newRow("no file, code 0") << "exit 0\n" << "ffmpeg wrote no video file";
        QTest::newRow("not there") << QString() << "can't run";
    }
    void failedCutsAreSavedWithoutVideo() {
        QFETCH(QString, ffmpeg);
        QFETCH(QString, reason);
        const QString path = folder_ + "/failing.sqlite";
        WriteBytes(path, "the older file");
        SceneSaveOptions options;
        options.temporaryFolder = temporary_;
        options.ffmpeg = ffmpeg.isEmpty() ? folder_ + "/no such ffmpeg" : Script(folder_ + "/failing-ffmpeg", ffmpeg);
        options.parallelCuts = 2;
        const SaveRun run =
            RunSave({Row(video_, "0", "1", "first"), Row(video_, "1", "1"), Row(video_, "2", "1", "third")}, path,
                    options);
        QCOMPARE(run.end, SaveEnd::Finished);
        QCOMPARE(run.rowsDone, (QList<int>{1, 2, 3}));
        const QStringList lines = run.message.split('\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], "3 scenes saved in \"" + path + "\".");
        QCOMPARE(lines[1], QString("3 scenes without video, because the cut failed:"));
        QVERIFY2(lines[2].startsWith("scene 1 \"first\": " + reason), qPrintable(lines[2]));
        QVERIFY2(lines[3].startsWith("scene 2: " + reason), qPrintable(lines[3]));
        QVERIFY2(lines[4].startsWith("scene 3 \"third\": " + reason), qPrintable(lines[4]));
        const QList<Record> records = ReadRecords(path);
        QCOMPARE(records.size(), 3);
        for (const Record& record : records) {
            QCOMPARE(record["video"].type, QString("null"));
            QCOMPARE(record["duration"].value.toDouble(), 1.0);
        }
        QCOMPARE(records[2]["title"].value.toString(), QString("third"));
        QCOMPARE(FolderEntries(temporary_), QStringList());
    }

    void withoutATemporaryFolderTheSaveFails() {
        SceneSaveOptions options;
        options.temporaryFolder = folder_ + "/no such folder";
        const SaveRun run = RunSave({Row(video_, "0", "1")}, folder_ + "/nofolder.sqlite", options);
        QCOMPARE(run.end, SaveEnd::Failed);
        QVERIFY2(run.message.contains("no such folder"), qPrintable(run.message));
        QVERIFY(FolderEntries(folder_).filter("nofolder.sqlite").isEmpty());
    }

    // The window: "No data", the save dialog, "File exists" / "Rewrite data?", the
    // progress window and "Export finished".
    void windowAsksAndReports() {
        WindowRig rig(FakeFfmpeg(folder_), temporary_);
        ScriptedDialogs& dialogs = rig.dialogs;
        ScenesListWindow& window = rig.window;
        SaveProgressWindow& progress = rig.progress;

        window.Save();
        QCOMPARE(dialogs.messages, QStringList{"No data"});

        window.NewScene(video_, "0", "1");
        window.EditField(kColumnTitle, "first table");
        window.Save();  // the dialog is cancelled
        QCOMPARE(dialogs.messages.size(), 1);

        const QString path = folder_ + "/window.sqlite";
        dialogs.saves = {{path}};
        window.Save();
        QVERIFY(progress.isVisible());
        QCOMPARE(progress.Bar()->maximum(), 2);  // the grid's rows with the header row
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 2, kWait);
        QCOMPARE(dialogs.messages.last(), QString("Export finished"));
        QVERIFY(!progress.isVisible());
        QCOMPARE(progress.Bar()->value(), 1);  // the last row's index
        QCOMPARE(ReadRecords(path).size(), 1);

        // The same name again: No keeps the file, Yes writes only the current table.
        window.NewScene(video_, "1", "1");
        window.EditField(kColumnTitle, "second");
        dialogs.saves = {{path}};
        dialogs.answers = {false};
        window.Save();
        QCOMPARE(dialogs.questions, QStringList{"File exists: Rewrite data?"});
        QCOMPARE(ReadRecords(path).size(), 1);
        window.findChild<QPushButton*>("DeleteButton")->click();  // the second scene goes
        dialogs.saves = {{path}};
        dialogs.answers = {true};
        window.Save();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 3, kWait);
        QCOMPARE(dialogs.messages.last(), QString("Export finished"));
        const QList<Record> records = ReadRecords(path);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0]["title"].value.toString(), QString("first table"));
        QCOMPARE(records[0]["id"].value.toLongLong(), 1);

        // A database that cannot be opened: no cut runs.
        dialogs.saves = {{folder_ + "/no such folder/x.sqlite"}};
        window.Save();
        QCOMPARE(dialogs.messages.last(), QString("Can't open database"));
        QVERIFY(!progress.isVisible());
    }

    // "Abort" in the progress window stops the window's save and says so; the file the
    // user agreed to rewrite is still the older one.
    void windowAbortSaysTheSaveWasStopped() {
        const QString pids = folder_ + "/window-pids";
        WindowRig rig(SlowFfmpeg(folder_, pids), temporary_);
        ScriptedDialogs& dialogs = rig.dialogs;
        ScenesListWindow& window = rig.window;
        SaveProgressWindow& progress = rig.progress;
        window.NewScene(video_, "0", "1");
        const QString path = folder_ + "/window-stopped.sqlite";
        WriteBytes(path, "the older file");
        dialogs.saves = {{path}};
        dialogs.answers = {true};
        window.Save();
        QCOMPARE(dialogs.questions, QStringList{"File exists: Rewrite data?"});
        QCOMPARE(FileBytes(path), QByteArray("the older file"));  // Yes removes nothing yet
        QTRY_VERIFY_WITH_TIMEOUT(window.SaveRunning(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(Pids(pids).size(), 1, kWait);
        progress.findChild<QPushButton*>("AbortButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, kWait);
        QVERIFY2(dialogs.messages[0].contains("stopped"), qPrintable(dialogs.messages[0]));
        QCOMPARE(FileBytes(path), QByteArray("the older file"));
        QCOMPARE(FolderEntries(folder_).filter("window-stopped.sqlite"), QStringList{"window-stopped.sqlite"});
        QVERIFY(!progress.isVisible());
        QCOMPARE(FolderEntries(temporary_), QStringList());
    }

    // A program killed in the middle of a save: the chosen name still holds the older
    // file, no ffmpeg of it goes on, and the next start removes its cut folder and its
    // unfinished file, but not the folder of a save that still runs.
    void killedSaveKeepsTheOlderFileAndTheNextStartCleansUp() {
        using namespace std::chrono_literals;
        const auto prepared = PrepareTemporaryFolder();  // the program's own, in this test's runtime folder
        QVERIFY2(prepared, prepared.message().c_str());
        const QString temporary = QString::fromStdString(*prepared);
        const auto cutFolders = [&] { return FolderEntries(temporary).filter("scenes-"); };
        const auto unfinished = [&] {
            return FolderEntries(folder_).filter(QRegularExpression("^killed\\.sqlite\\."));
        };
        const std::string child = (QCoreApplication::applicationDirPath() + "/scenes_save_child").toStdString();
        const QString path = folder_ + "/killed.sqlite";
        WriteBytes(path, "the older file");

        const QString pids = folder_ + "/killed-pids";
        ChildProcess killed({child, path.toStdString(), temporary.toStdString(),
                             SlowFfmpeg(folder_, pids, "0|1").toStdString(), video_.toStdString(), "10"});
        QVERIFY(WaitUntil([&] { return killed.out().find("row 2") != std::string::npos && !Pids(pids).isEmpty(); },
                          120s));
        QCOMPARE(unfinished().size(), 1);  // the two records are written under another name
        QCOMPARE(ReadRecords(folder_ + "/" + unfinished()[0]).size(), 2);
        killed.signal(SIGKILL);
        QCOMPARE(killed.wait(), 128 + SIGKILL);
        QCOMPARE(FileBytes(path), QByteArray("the older file"));
        const QList<pid_t> cuts = Pids(pids);
        QVERIFY(!cuts.isEmpty());
        QVERIFY(WaitUntil([&] { return std::all_of(cuts.begin(), cuts.end(), Ended); }));
        const QStringList dead = cutFolders();
        QCOMPARE(dead.size(), 1);

        // Another instance in the middle of its own save.
        const QString livePids = folder_ + "/live-pids";
        ChildProcess live({child, (folder_ + "/live.sqlite").toStdString(), temporary.toStdString(),
                           SlowFfmpeg(folder_, livePids).toStdString(), video_.toStdString(), "1"});
        QVERIFY(WaitUntil([&] { return Pids(livePids).size() == 1; }, 120s));
        QStringList liveFolder = cutFolders();
        liveFolder.removeOne(dead[0]);
        QCOMPARE(liveFolder.size(), 1);

        ChildProcess program({ProgramPath("QuiltorVideoPlayer")}, {"QUILTOR_CONFIG_DIR=" + NewTempDir()});
        QVERIFY(WaitUntil([&] { return !cutFolders().contains(dead[0]); }, 120s));
        QVERIFY(WaitUntil([&] { return unfinished().isEmpty(); }));
        program.signal(SIGTERM);
        program.wait();
        QCOMPARE(cutFolders(), liveFolder);
        QCOMPARE(FileBytes(path), QByteArray("the older file"));

        // Once that instance has died too, its folder is a leftover like any other.
        live.signal(SIGKILL);
        live.wait();
        QVERIFY(RemoveLeftoverCutFolders(temporary.toStdString()).empty());
        QCOMPARE(cutFolders(), QStringList());
    }

    // A save into one of the scenes' own videos, by any of its names, is refused before
    // anything is asked or written; so is a folder.
    void windowRefusesAScenesVideoAndAFolder_data() {
        QTest::addColumn<QString>("name");  // relative to the test's folder; "@video" is the video
        QTest::addColumn<QString>("why");
        QTest::newRow("the video") << "@video" << "it is the video of scene 2";
        QTest::newRow("a link to it") << "link.mkv" << "it is the video of scene 2";
        QTest::newRow("a hard link to it") << "hard.mkv" << "it is the video of scene 2";
        QTest::newRow("a folder") << "a folder" << "it is a folder";
    }
    void windowRefusesAScenesVideoAndAFolder() {
        QFETCH(QString, name);
        QFETCH(QString, why);
        const QString other = folder_ + "/other.mkv";
        if (!QFileInfo::exists(other)) WriteCodedVideo(other.toStdString(), {.frames = 10, .width = 32, .height = 16});
        QFile::link(video_, folder_ + "/link.mkv");
        ::link(QFile::encodeName(video_).constData(), QFile::encodeName(folder_ + "/hard.mkv").constData());
        QDir().mkpath(folder_ + "/a folder");
        const QString path = name == "@video" ? video_ : folder_ + "/" + name;
        const QByteArray before = FileBytes(video_);

        WindowRig rig(FakeFfmpeg(folder_), temporary_);
        ScriptedDialogs& dialogs = rig.dialogs;
        ScenesListWindow& window = rig.window;
        SaveProgressWindow& progress = rig.progress;
        window.NewScene(other, "0", "1");
        window.NewScene(video_, "0", "1");
        dialogs.saves = {{path}};
        dialogs.answers = {true};
        window.Save();
        QCOMPARE(dialogs.messages, QStringList{"Can't save into \"" + path + "\": " + why});
        QVERIFY(dialogs.questions.isEmpty());
        QVERIFY(!window.SaveRunning());
        QVERIFY(!progress.isVisible());
        QCOMPARE(FileBytes(video_), before);
        QVERIFY(FolderEntries(folder_).filter(".part").isEmpty());
    }

    // "Open" fills the list with the scenes of a catalogue that "Save" wrote, cell for
    // cell; "Play cut" hands each stored cut to the player from the private temporary
    // folder; a later "Save" still makes a complete new file.
    void openFillsTheListAndPlaysStoredCuts() {
        const QString path = folder_ + "/opened.sqlite";
        QList<QStringList> saved;
        {
            WindowRig saver(FakeFfmpeg(folder_), temporary_);
            ScenesListWindow& window = saver.window;
            window.NewScene(video_, "1.5", "2");
            window.EditField(kColumnTitle, "it's \"first\"; --");
            window.EditField(kColumnPriority, "7");
            window.EditField(kColumnLatitude, "48.8583701");
            window.EditField(kColumnLongitude, "-2.25");
            window.EditField(kColumnDescription, "two\nlines");
            window.NewScene(folder_ + "/missing.mkv", "0", "1");
            window.EditField(kColumnTitle, "lost");
            window.NewScene(video_, "3", "1");
            window.EditField(kColumnPersons, "O'Brien");
            saver.dialogs.saves = {{path}};
            window.Save();
            QTRY_COMPARE_WITH_TIMEOUT(saver.dialogs.messages.size(), 1, kWait);
            saved = GridRows(window);
        }
        const QList<Record> records = ReadRecords(path);
        QCOMPARE(records.size(), 3);
        {
            WindowRig rig(FakeFfmpeg(folder_), temporary_);
            ScriptedDialogs& dialogs = rig.dialogs;
            ScenesListWindow& window = rig.window;
            dialogs.openFile = {path};
            window.Open();
            QCOMPARE(dialogs.openFileRequests, QStringList{"Open: SQLite catalogue (*.sqlite);;All files (*)"});
            QVERIFY(dialogs.questions.isEmpty());  // an empty list is filled without asking
            QVERIFY(dialogs.messages.isEmpty());
            QCOMPARE(GridRows(window), saved);
            QCOMPARE(window.Table().CurrentRow(), 1);
            QCOMPARE(window.findChild<QLineEdit*>("LatitudeEdit")->text(), QString("48.8583701"));
            QCOMPARE(window.CataloguePath(), path);
            QCOMPARE(window.findChild<QLabel*>("CatalogueLabel")->text(), "Catalogue: " + path);

            window.PlayCut();
            QCOMPARE(rig.played.size(), 1);
            QVERIFY2(rig.played[0].startsWith(temporary_ + "/scenes-"), qPrintable(rig.played[0]));
            QCOMPARE(FileBytes(rig.played[0]), records[0]["video"].value.toByteArray());
            auto* grid = window.findChild<QTableWidget*>("StringGrid1");
            grid->setCurrentCell(1, 0);
            window.PlayCut();
            QCOMPARE(dialogs.messages, QStringList{"Scene 2 has no stored cut: its cut failed when it was saved"});
            QCOMPARE(rig.played.size(), 1);
            grid->setCurrentCell(2, 0);
            window.PlayCut();
            QCOMPARE(rig.played.size(), 2);
            QCOMPARE(FileBytes(rig.played[1]), records[2]["video"].value.toByteArray());
            QVERIFY(!QFileInfo::exists(rig.played[0]));  // one cut at a time in the temporary folder

            // A list with scenes is replaced only when the user agrees.
            window.EditField(kColumnTitle, "edited");
            dialogs.openFile = {path};
            dialogs.answers = {false};
            window.Open();
            QCOMPARE(dialogs.questions,
                     QStringList{"Open: Replace the scenes in the list with those of \"" + path + "\"?"});
            QCOMPARE(window.Table().Cell(3, kColumnTitle), std::string("edited"));
            dialogs.openFile = {path};
            dialogs.answers = {true};
            window.Open();
            QCOMPARE(GridRows(window), saved);

            // Saved again, the scenes are cut anew from their videos into a new file.
            const QString again = folder_ + "/opened-again.sqlite";
            dialogs.saves = {{again}};
            window.Save();
            QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 2, kWait);
            const QList<Record> copies = ReadRecords(again);
            QCOMPARE(copies.size(), 3);
            for (int i = 0; i < 3; ++i) {
                for (const char* column : {"title", "priority", "latitude", "description", "file", "position"})
                    QCOMPARE(copies[i][column].value, records[i][column].value);
                QCOMPARE(copies[i]["video"].type, records[i]["video"].type);
            }
            QCOMPARE(copies[0]["sha256"].value.toByteArray(), Sha256(copies[0]["video"].value.toByteArray()));
            QCOMPARE(window.CataloguePath(), again);
        }
        QCOMPARE(FolderEntries(temporary_), QStringList());  // the played cut went with its window
    }

    // Files that are no catalogue are refused with the reason; the list stays as it was.
    void openRefusesFilesThatAreNoCatalogue_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sql");  // empty: the file holds text
        QTest::addColumn<QString>("reason");
        QTest::newRow("text") << "notes.sqlite" << QString() << "it is not an SQLite file";
        QTest::newRow("another table") << "people.sqlite" << "CREATE TABLE people (name TEXT)"
                                       << "it holds no table \"scenes\"";
        QTest::newRow("columns missing")
            << "short.sqlite" << "CREATE TABLE scenes (id INTEGER, scene TEXT, title TEXT, video BLOB)"
            << "its table \"scenes\" has no column \"priority\", \"date\", \"time\", \"location\", \"latitude\", "
               "\"longitude\", \"persons\", \"description\", \"file\", \"position\", \"duration\"";
    }
    void openRefusesFilesThatAreNoCatalogue() {
        QFETCH(QString, name);
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        const QString path = folder_ + "/" + name;
        if (sql.isEmpty()) WriteBytes(path, "a text file that holds notes, long enough for SQLite to look at");
        else RunSql(path, sql);
        const QByteArray before = FileBytes(path);
        WindowRig rig(FakeFfmpeg(folder_), temporary_);
        rig.window.NewScene(video_, "0", "1");
        rig.dialogs.openFile = {path};
        rig.window.Open();
        QCOMPARE(rig.dialogs.messages, QStringList{"Can't open \"" + path + "\" as a catalogue: " + reason});
        QVERIFY(rig.dialogs.questions.isEmpty());
        QCOMPARE(rig.window.Table().Cell(1, kColumnFile), video_.toStdString());
        QCOMPARE(rig.window.CataloguePath(), QString());
        QCOMPARE(FileBytes(path), before);
    }

    // "Verify" reads the catalogue as it is on disk: a cut changed there fails on its own
    // row; a file put in the catalogue's place is not taken for it.
    void verifyFailsTheChangedCutOnItsRowOnly() {
        WindowRig rig(FakeFfmpeg(folder_), temporary_);
        ScriptedDialogs& dialogs = rig.dialogs;
        ScenesListWindow& window = rig.window;
        window.Verify();
        QCOMPARE(dialogs.messages, QStringList{"Verify needs a catalogue: open one, or save the list first"});
        for (const char* title : {"one", "two", "three"}) {
            window.NewScene(video_, "0", "1");
            window.EditField(kColumnTitle, title);
        }
        window.NewScene(folder_ + "/missing.mkv", "0", "1");
        window.EditField(kColumnTitle, "lost");
        const QString path = folder_ + "/verified.sqlite";
        dialogs.saves = {{path}};
        window.Save();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 2, kWait);
        QCOMPARE(window.CataloguePath(), path);  // the saved file is the catalogue now

        RunSql(path, "UPDATE scenes SET video = CAST('a changed cut' AS BLOB) WHERE id = 2");
        window.Verify();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 3, kWait);
        QVERIFY(!window.Busy());
        QCOMPARE(dialogs.messages.last(),
                 "In \"" + path + "\", 2 of 4 scenes have a cut that matches its SHA-256:\n"
                 "scene 2 \"two\": the cut differs from its SHA-256\n"
                 "scene 4 \"lost\": no cut stored: the cut failed when the scene was saved");
        QCOMPARE(RowTip(window, 1), QString("the cut matches its SHA-256"));
        QCOMPARE(RowTip(window, 2), QString("the cut differs from its SHA-256"));
        QCOMPARE(RowTip(window, 3), QString("the cut matches its SHA-256"));
        QCOMPARE(RowTip(window, 4), QString("no cut stored: the cut failed when the scene was saved"));
        auto* grid = window.findChild<QTableWidget*>("StringGrid1");
        QVERIFY(grid->item(1, 0)->background().color() != grid->item(0, 0)->background().color());
        QCOMPARE(grid->item(2, 0)->background().color(), grid->item(0, 0)->background().color());

        // Another file under the catalogue's name is not the catalogue the rows came from.
        QVERIFY(QFile::copy(path, path + ".copy"));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(path + ".copy", path));
        window.Verify();
        QCOMPARE(dialogs.messages.last(), "\"" + path +
                                              "\" is no longer the file the list was read from or saved into; "
                                              "open it again");
        dialogs.openFile = {path};
        dialogs.answers = {true};
        window.Open();
        window.Verify();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 5, kWait);
        QVERIFY2(dialogs.messages.last().startsWith("In \"" + path + "\", 2 of 4"), qPrintable(dialogs.messages.last()));
    }

    // "Report" writes an HTML page and a CSV file beside the catalogue, a row per scene
    // with the picture from the middle of its cut (cut by the real ffmpeg), its fields,
    // times and hash; no field is markup in the page or a formula in the CSV file.
    void reportRowsAreTheCataloguesRows() {
        WindowRig rig(QString(), temporary_);  // the ffmpeg on PATH
        ScriptedDialogs& dialogs = rig.dialogs;
        ScenesListWindow& window = rig.window;
        window.NewScene(video_, "2", "2");
        window.EditField(kColumnTitle, "<script>alert('x')</script>");
        window.EditField(kColumnPersons, "=cmd|' /C calc'!A0");
        window.NewScene(video_, "0", "1");
        window.EditField(kColumnTitle, "second");
        window.EditField(kColumnLongitude, "-12.5");
        const QString path = folder_ + "/reported.sqlite";
        dialogs.saves = {{path}};
        window.Save();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, kWait);
        QCOMPARE(dialogs.messages[0], QString("Export finished"));

        window.Report();
        QVERIFY(window.Busy() || dialogs.messages.size() == 2);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 2, kWait);
        const QString html = folder_ + "/reported-report.html";
        const QString csv = folder_ + "/reported-report.csv";
        QCOMPARE(dialogs.messages[1], "The report is in \"" + html + "\" and \"" + csv + "\"");
        QVERIFY(FolderEntries(temporary_).filter("scenes-").isEmpty());

        const QList<Record> records = ReadRecords(path);
        QList<QStringList> lines;
        for (const std::vector<std::string>& line : CsvCells(FileBytes(csv).toStdString())) {
            lines << QStringList();
            for (const std::string& cell : line) lines.last() << QString::fromStdString(cell);
        }
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0][kColumnTitle], QString("Title"));
        QCOMPARE(lines[0][16], QString("SHA-256"));
        for (int i = 0; i < 2; ++i) {
            const QStringList& line = lines[i + 1];
            QCOMPARE(line[kColumnIndex], QString::number(i + 1));
            QCOMPARE(line[kColumnTitle], records[i]["title"].value.toString());
            QCOMPARE(line[kColumnFile], records[i]["file"].value.toString());
            QCOMPARE(line[kColumnPosition].toDouble(), records[i]["position"].value.toDouble());
            QCOMPARE(line[16].toUtf8(), records[i]["sha256"].value.toByteArray());
            QCOMPARE(line[17], QString("the cut matches its SHA-256"));
        }
        QCOMPARE(lines[1][kColumnPersons], QString("'=cmd|' /C calc'!A0"));
        QCOMPARE(lines[1][14], QString("0:00:02.000"));
        QCOMPARE(lines[1][15], QString("0:00:04.000"));
        QCOMPARE(lines[2][kColumnLongitude], QString("-12.5"));

        const QString page = QString::fromUtf8(FileBytes(html));
        QVERIFY(!page.contains("<script", Qt::CaseInsensitive));
        QVERIFY(page.contains("<td>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</td>"));
        QCOMPARE(page.count("\n<tr class=\"matches\">"), 2);
        // The first scene's picture is the middle of its cut: frame 75 of 50 to 99.
        const QString marker = "data:image/jpeg;base64,";
        const int start = page.indexOf(marker) + marker.size();
        QVERIFY(start > marker.size());
        const QByteArray jpeg = QByteArray::fromBase64(page.mid(start, page.indexOf('"', start) - start).toLatin1());
        const cv::Mat picture = cv::imdecode(std::vector<uchar>(jpeg.begin(), jpeg.end()), cv::IMREAD_COLOR);
        QVERIFY(!picture.empty());
        const int frame = DecodeRegion(picture, cv::Rect(0, 0, picture.cols, picture.rows));
        QVERIFY2(frame >= 72 && frame <= 78, qPrintable(QString::number(frame)));
    }

    // The save dialog offers catalogues first; a name typed without an extension gets
    // ".sqlite", and the question about an existing file is asked of that name.
    void windowAddsSqliteToANameWithoutExtension() {
        WindowRig rig(FakeFfmpeg(folder_), temporary_);
        ScriptedDialogs& dialogs = rig.dialogs;
        ScenesListWindow& window = rig.window;
        window.NewScene(video_, "0", "1");
        const QString chosen = folder_ + "/named";
        dialogs.saves = {{chosen}};
        window.Save();
        QCOMPARE(dialogs.saveRequests, QStringList{"Save: SQLite catalogue (*.sqlite);;All files (*)"});
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, kWait);
        QCOMPARE(dialogs.messages[0], QString("Export finished"));
        QVERIFY(!QFileInfo::exists(chosen));
        QCOMPARE(ReadRecords(chosen + ".sqlite").size(), 1);

        dialogs.saves = {{chosen}};
        dialogs.answers = {false};
        window.Save();
        QCOMPARE(dialogs.questions, QStringList{"File exists: Rewrite data?"});
        QVERIFY(!QFileInfo::exists(chosen));
    }

    // The window shows the job's message: no "Export finished" when a cut failed.
    void windowNamesTheFailedCuts() {
        WindowRig rig(folder_ + "/no such ffmpeg", temporary_);
        ScriptedDialogs& dialogs = rig.dialogs;
        ScenesListWindow& window = rig.window;
        SaveProgressWindow& progress = rig.progress;
        window.NewScene(video_, "0", "1");
        window.EditField(kColumnTitle, "lost cut");
        const QString path = folder_ + "/window-failed.sqlite";
        dialogs.saves = {{path}};
        window.Save();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, kWait);
        QVERIFY2(dialogs.messages[0].startsWith("1 scene saved in \"" + path + "\".\n1 scene without video"),
                 qPrintable(dialogs.messages[0]));
        QVERIFY2(dialogs.messages[0].contains("scene 1 \"lost cut\": can't run"), qPrintable(dialogs.messages[0]));
        QVERIFY(!progress.isVisible());
        QCOMPARE(ReadRecords(path).size(), 1);
    }
};

QUILTOR_QTEST_MAIN(ScenesSaveTest)
#include "scenes_save_test.moc"

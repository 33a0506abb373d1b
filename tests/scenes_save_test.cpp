// Saving the scenes list into an SQLite file: the records read back with the SQLite C
// API, the cuts made by the real ffmpeg, the parallel save against the sequential one,
// Abort, and the window's questions and messages.

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QVariant>
#include <opencv2/videoio.hpp>

#include "scenes/save_progress_window.h"
#include "scenes/scene_database.h"
#include "scenes/scene_save.h"
#include "scenes/scenes_list_window.h"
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

QStringList TableNames(const QString& path) {
    QStringList names;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type IN ('table','index')", -1, &query, nullptr);
    while (query && sqlite3_step(query) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    sqlite3_finalize(query);
    sqlite3_close(db);
    return names;
}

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

// A stand-in for ffmpeg: writes the words it got into its output file, so a blob shows
// both what ffmpeg was asked and that the whole file was stored; refuses a missing input.
QString FakeFfmpeg(const QString& folder, const QString& extra = {}) {
    const QString path = folder + "/fake-ffmpeg";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(("#!/bin/sh\n[ -f \"$2\" ] || exit 1\n" + extra +
                "printf '%s|%s|%s|%s|%s|%s|%s|%s' \"$1\" \"$2\" \"$3\" \"$4\" \"$5\" \"$6\" \"$7\" \"$8\" > \"$9\"\n")
                   .toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

struct SaveRun {
    SaveEnd end = SaveEnd::Failed;
    QString message;
    QList<int> rowsDone;
};

// Creates the database at `path` and runs a save job over `rows` to its end.
SaveRun RunSave(const std::vector<SceneRow>& rows, const QString& path, const SceneSaveOptions& options,
                const std::function<void(SceneSaveJob&)>& whileRunning = {}, const std::string& moreSql = {}) {
    SaveRun run;
    auto database = SqliteDatabase::Open(path.toStdString());
    if (!database || !database->Execute(CreateScenesStatement())) return run;
    if (!moreSql.empty() && !database->Execute(moreSql)) return run;
    SceneSaveJob job(rows, std::move(*database), path, options);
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
    // NULL, the number rule, the cut's frames, consecutive ids, nothing left behind.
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
        QCOMPARE(run.rowsDone, (QList<int>{1, 2, 3}));
        QCOMPARE(TableNames(path), QStringList({"scenes", "sqlite_sequence"}));

        const QList<Record> records = ReadRecords(path);
        QCOMPARE(records.size(), 2);
        const Record& first = records[0];
        const Record& second = records[1];
        QCOMPARE(first["id"].value.toLongLong(), 1);
        QCOMPARE(second["id"].value.toLongLong(), 2);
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
        QCOMPARE(records.size(), 1);
        QCOMPARE(QString::fromUtf8(records[0]["video"].value.toByteArray()),
                 "-i|" + video_ + "|-ss|1.5|-t|2; rm -rf /|-b:v|80000000");
        QCOMPARE(records[0]["duration"].value.toDouble(), 2.0);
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
        QCOMPARE(one.size(), 5);
        QCOMPARE(other.size(), one.size());
        for (int i = 0; i < one.size(); ++i) {
            QCOMPARE(one[i].keys(), other[i].keys());
            for (const QString& key : one[i].keys()) {
                QCOMPARE(one[i][key].type, other[i][key].type);
                if (key == "video")  // Ogg streams carry random serial numbers: compare sizes
                    QCOMPARE(one[i][key].value.toByteArray().size(), other[i][key].value.toByteArray().size());
                else
                    QCOMPARE(one[i][key].value, other[i][key].value);
            }
        }
        QCOMPARE(one[3]["title"].value.toString(), QString("scene 4"));
        QCOMPARE(one[3]["id"].value.toLongLong(), 4);
    }

    // Abort ends the running cuts and leaves neither the database nor a cut behind.
    void abortLeavesNoFile() {
        const QString path = folder_ + "/stopped.sqlite";
        SceneSaveOptions options;
        options.temporaryFolder = temporary_;
        options.ffmpeg = FakeFfmpeg(folder_, "exec sleep 60\n");
        options.parallelCuts = 2;
        std::vector<SceneRow> rows(4, Row(video_, "0", "1"));
        const SaveRun run = RunSave(rows, path, options, [&](SceneSaveJob& job) {
            QTest::qWait(300);  // the cuts are running
            QVERIFY(job.Running());
            QCOMPARE(FolderEntries(temporary_).size(), 1);  // the save's own cut folder
            job.Abort();
        });
        QCOMPARE(run.end, SaveEnd::Stopped);
        QVERIFY(run.rowsDone.isEmpty());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(path + "-journal"));
        QCOMPARE(FolderEntries(temporary_), QStringList());
    }

    // A failing insert ends the save with SQLite's own message; what was inserted stays.
    void sqlFailureKeepsTheRecordsBefore() {
        const QString path = folder_ + "/failed.sqlite";
        SceneSaveOptions options;
        options.temporaryFolder = temporary_;
        options.ffmpeg = FakeFfmpeg(folder_);
        options.parallelCuts = 3;
        const SaveRun run = RunSave(
            {Row(video_, "0", "1", "one"), Row(video_, "0", "1", "boom"), Row(video_, "0", "1", "three")}, path,
            options, {},
            "CREATE TRIGGER refuse BEFORE INSERT ON scenes WHEN NEW.title = 'boom' "
            "BEGIN SELECT RAISE(ABORT, 'the trigger refused boom'); END");
        QCOMPARE(run.end, SaveEnd::Failed);
        QCOMPARE(run.message, QString("the trigger refused boom"));
        QCOMPARE(run.rowsDone, QList<int>{1});
        const QList<Record> records = ReadRecords(path);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0]["title"].value.toString(), QString("one"));
        QCOMPARE(FolderEntries(temporary_), QStringList());
    }

    // A save still running when its window goes (the program ends) leaves nothing either.
    void endingTheProgramDuringASaveLeavesNoFile() {
        const QString path = folder_ + "/ended.sqlite";
        SceneSaveOptions options;
        options.temporaryFolder = temporary_;
        options.ffmpeg = FakeFfmpeg(folder_, "exec sleep 60\n");
        {
            auto database = SqliteDatabase::Open(path.toStdString());
            QVERIFY(database && database->Execute(CreateScenesStatement()));
            SceneSaveJob job({Row(video_, "0", "1")}, std::move(*database), path, options);
            job.Start();
            QTest::qWait(200);
            QVERIFY(job.Running());
        }
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(FolderEntries(temporary_), QStringList());
    }

    void withoutATemporaryFolderTheSaveFails() {
        SceneSaveOptions options;
        options.temporaryFolder = folder_ + "/no such folder";
        const SaveRun run = RunSave({Row(video_, "0", "1")}, folder_ + "/nofolder.sqlite", options);
        QCOMPARE(run.end, SaveEnd::Failed);
        QVERIFY2(run.message.contains("no such folder"), qPrintable(run.message));
    }

    // The window: "No data", the save dialog, "File exists" / "Rewrite data?", the
    // progress window and "Export finished".
    void windowAsksAndReports() {
        ScriptedDialogs dialogs;
        PlayerSettings settings;
        settings.ffmpegPath = FakeFfmpeg(folder_).toStdString();
        ScenesContext context{[&] { return settings; }, temporary_, &dialogs, 0};
        QWidget owner;
        ScenesListWindow window(context, &owner);
        SaveProgressWindow progress(&owner);
        window.SetProgressWindow(&progress);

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

    // "Abort" in the progress window stops the window's save and says so.
    void windowAbortSaysTheSaveWasStopped() {
        ScriptedDialogs dialogs;
        PlayerSettings settings;
        settings.ffmpegPath = FakeFfmpeg(folder_, "exec sleep 60\n").toStdString();
        ScenesContext context{[&] { return settings; }, temporary_, &dialogs, 0};
        QWidget owner;
        ScenesListWindow window(context, &owner);
        SaveProgressWindow progress(&owner);
        window.SetProgressWindow(&progress);
        window.NewScene(video_, "0", "1");
        const QString path = folder_ + "/window-stopped.sqlite";
        dialogs.saves = {{path}};
        window.Save();
        QTRY_VERIFY_WITH_TIMEOUT(window.SaveRunning(), kWait);
        QTest::qWait(200);
        progress.findChild<QPushButton*>("AbortButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, kWait);
        QVERIFY2(dialogs.messages[0].contains("stopped"), qPrintable(dialogs.messages[0]));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!progress.isVisible());
        QCOMPARE(FolderEntries(temporary_), QStringList());
    }
};

QUILTOR_QTEST_MAIN(ScenesSaveTest)
#include "scenes_save_test.moc"

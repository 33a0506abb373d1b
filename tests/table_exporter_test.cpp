// The save and batch commands as the window runs them: what they ask, write and start.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include "frame_video.h"
#include "mainwindow/logic/process_starter.h"
#include "mainwindow/table_exporter.h"
#include "process.h"
#include "qt_test_main.h"
#include "scripted_dialogs.h"

using namespace quiltor::desktop;
using namespace quiltor::testing;

namespace {

// One detached start as the exporter requested it, held in Qt strings so QCOMPARE can compare the
// values and print them when they differ.
struct Started {
    QString program;
    QStringList arguments;
    // The log path the starter received. The batch test expects it to sit beside the script in the
    // exporter's temp folder.
    QString log;
};

// Converts each word in order, so a list built here compares element by element with the recorded
// arguments. Empty input gives an empty list.
QStringList ToQtList(const std::vector<std::string>& words) {
    QStringList out;
    for (const auto& w : words) out << QString::fromStdString(w);
    return out;
}

// Records every start instead of running a process, so the tests can check which program,
// arguments and log would be used.
class RecordingStarter : public ProcessStarter {
public:
    QList<Started> started;
    bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& log) override {
        started << Started{QString::fromStdString(program), ToQtList(arguments), QString::fromStdString(log)};
        // Reporting success on every call means these tests never take the exporter's path for a
        // failed start.
        return true;
    }
};


// Each call makes a new temporary directory, so a test that calls it twice gets separate folders
// for the exporter's temp files and for its outputs.
QString Fresh() { return QString::fromStdString(NewTempDir()); }

// Two entries at 25 fps, with the area covering frames 0 to 4499 of 4500. The second entry's name
// holds a space and a single quote, so it exercises the quoting in the batch script.
ExportContext TwoFiles() {
    ExportContext c;
    c.area = {.beginFrame = 0, .endFrame = 4499, .frameCount = 4500, .fps = 25};
    c.entries = {"/v/one.mp4", "/v/two d'o.mp4"};
    c.currentFile = c.entries[1];
    return c;
}

}  // namespace

// Each test builds its own ScriptedDialogs, RecordingStarter and exporter with program folder
// "/opt/q". The dialogs replay queued folders, saves and answers, and they record every prompt and
// message.
class TableExporterTest : public QObject {
    Q_OBJECT
private slots:
    void batchWithAnEmptyListSaysSoAndDoesNothing() {
        ScriptedDialogs dialogs;
        RecordingStarter starter;
        TableExporter exporter("/opt/q", Fresh(), &dialogs, &starter, nullptr);
        // The folder and start checks below show that the empty-list check runs before the folder
        // dialog.
        exporter.Batch(BatchKind::Video, true, ExportContext{});
        QCOMPARE(dialogs.messages, QStringList{"No files in list"});
        QVERIFY(dialogs.folderRequests.isEmpty());
        QVERIFY(starter.started.isEmpty());
    }

    void batchWritesItsScriptAndRunsItWithALog() {
        ScriptedDialogs dialogs;
        RecordingStarter starter;
        const QString temp = Fresh();
        TableExporter exporter("/opt/q", temp, &dialogs, &starter, nullptr);
        const ExportContext c = TwoFiles();

        // Only one folder is queued. The second Batch call below finds the queue empty, and the
        // exporter treats that as a cancelled dialog.
        dialogs.folders = {"/results"};
        exporter.Batch(BatchKind::Picture, true, c);
        QCOMPARE(dialogs.folderRequests, QStringList{"Select directory for result: /opt/q"});
        QCOMPARE(exporter.ResultDirectory(), QString("/results"));
        const QString script = temp + "/GridSnapper.sh";
        QFile file(script);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // With all entries chosen, both lists passed to BatchScript are the full entry list. The
        // file must match that output byte for byte.
        QCOMPARE(QString::fromStdString(file.readAll().toStdString()),
                 QString::fromStdString(BatchScript(BatchKind::Picture, c.settings, c.area, "/opt/q",
                                                    {"/v/one.mp4", "/v/two d'o.mp4"},
                                                    {"/v/one.mp4", "/v/two d'o.mp4"}, "/results")
                                            .script));
        // The masked permissions must be empty, so users other than the owner can neither read nor
        // write the script.
        QCOMPARE(QFileInfo(script).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
        QCOMPARE(starter.started.size(), 1);
        QCOMPARE(starter.started[0].program, QString("/bin/sh"));
        // The -v flag makes sh echo each line as it reads it, which is how the log comes to name
        // the videos that were processed.
        QCOMPARE(starter.started[0].arguments, (QStringList{"-v", script}));
        QCOMPARE(starter.started[0].log, temp + "/GridSnapper.log");

        // The next batch offers the folder chosen last; a cancelled dialog starts nothing.
        exporter.Batch(BatchKind::Video, true, c);
        // The prompt now shows "/results" rather than the program folder "/opt/q".
        QCOMPARE(dialogs.folderRequests.last(), QString("Select directory for result: /results"));
        QCOMPARE(starter.started.size(), 1);
    }

    void entriesWithALineBreakAreLeftOutAndCounted() {
        ScriptedDialogs dialogs;
        RecordingStarter starter;
        const QString temp = Fresh();
        TableExporter exporter("/opt/q", temp, &dialogs, &starter, nullptr);
        ExportContext c = TwoFiles();
        // This third entry holds a newline followed by shell commands. Written as a script line,
        // it would become a second command.
        c.entries << "/v/trip\ncd;touch INJECTED;#.mp4";
        dialogs.folders = {"/results"};
        exporter.Batch(BatchKind::Video, true, c);
        QCOMPARE(starter.started.size(), 1);
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.messages[0].startsWith("1 file was left out of the batch"));
        QFile file(temp + "/GridRenderer.sh");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray script = file.readAll();
        // Three newlines: one for the comment line giving the count, and one for each of the two
        // remaining entries.
        QCOMPARE(script.count('\n'), 3);  // the count, then the two other entries
        QVERIFY(script.startsWith("# 1 entry left out"));
        QVERIFY(!script.contains("INJECTED"));
    }

    void selectedFilesBatchWithoutASelectionRunsAnEmptyScript() {
        ScriptedDialogs dialogs;
        RecordingStarter starter;
        const QString temp = Fresh();
        TableExporter exporter("/opt/q", temp, &dialogs, &starter, nullptr);
        // Two folders are queued, one for each Batch call below.
        dialogs.folders = {"/results", "/results"};
        // Passing false limits the batch to the selected rows. With no selection the script is
        // written empty but is still started.
        exporter.Batch(BatchKind::Video, false, TwoFiles());
        QCOMPARE(QFileInfo(temp + "/GridRenderer.sh").size(), 0);
        QCOMPARE(starter.started.size(), 1);

        ExportContext second = TwoFiles();
        second.selected = {1};
        exporter.Batch(BatchKind::Video, false, second);
        QFile file(temp + "/GridRenderer.sh");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray lines = file.readAll();
        QCOMPARE(lines.count('\n'), 1);
        // Inside single quotes, the name's own quote is written as '\'', which closes the quoting,
        // adds an escaped quote and reopens it.
        QVERIFY(lines.contains("'/v/two d'\\''o.mp4'"));
    }

    void saveVideoStartsGridRendererWithTheArgumentList() {
        ScriptedDialogs dialogs;
        RecordingStarter starter;
        TableExporter exporter("/opt/q", Fresh(), &dialogs, &starter, nullptr);
        const ExportContext c = TwoFiles();
        exporter.SaveVideo(ExportContext{});  // an empty list asks nothing
        QVERIFY(dialogs.saveRequests.isEmpty());

        // The name holds a space and double quotes. The comparison below shows it is passed as one
        // argument, unchanged.
        const QString out = Fresh() + "/table \"1\".avi";
        dialogs.saves = {{out}};
        exporter.SaveVideo(c);
        QCOMPARE(starter.started.size(), 1);
        QCOMPARE(starter.started[0].program, QString("/opt/q/GridRenderer"));
        QCOMPARE(starter.started[0].arguments,
                 ToQtList(SaveVideoArguments(c.settings, c.area, c.currentFile.toStdString(), out.toStdString())));
        // The end is derived from the area: endFrame 4499 at 25 fps gives 4499 / 25 = 179.96 s,
        // and beginFrame 0 gives 0.
        QCOMPARE(starter.started[0].arguments.mid(0, 2), (QStringList{"begin=0", "end=179.96"}));
        QVERIFY(dialogs.questions.isEmpty());
    }

    // Yes no longer deletes: the tool puts its complete file in place, so a failed save
    // keeps the older one. The table's own video is never offered to be replaced.
    void anExistingFileIsReplacedOnlyAfterYesAndNeverTheSource() {
        ScriptedDialogs dialogs;
        RecordingStarter starter;
        TableExporter exporter("/opt/q", Fresh(), &dialogs, &starter, nullptr);
        const QString out = Fresh() + "/table.avi";
        QFile existing(out);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();

        // The first save is answered no, so nothing starts and the file stays. The second is
        // answered yes, and the tool is started while the file is still in place.
        dialogs.saves = {{out}, {out}};
        dialogs.answers = {false, true};
        exporter.SaveVideo(TwoFiles());
        QCOMPARE(dialogs.questions, QStringList{"File exists: Rewrite data?"});
        QVERIFY(starter.started.isEmpty());
        QVERIFY(QFileInfo::exists(out));
        exporter.SaveVideo(TwoFiles());
        QCOMPARE(starter.started.size(), 1);
        QVERIFY(QFileInfo::exists(out));

        ExportContext fromOut = TwoFiles();
        fromOut.entries << out;
        // The "/./" spells the same file differently, so the check has to compare normalised paths
        // for the source to be recognised as the output.
        fromOut.currentFile = QFileInfo(out).absolutePath() + "/./" + QFileInfo(out).fileName();
        dialogs.saves = {{out}};
        exporter.SaveVideo(fromOut);
        QCOMPARE(dialogs.questions.size(), 2);  // the two before, none for the source
        // Only the refusal message appears, with no question, and the start count stays at 1.
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.messages[0].contains("is the video the table is made of"));
        QCOMPARE(starter.started.size(), 1);
        QVERIFY(QFileInfo::exists(out));
    }

    // A table beyond the tools' size limit is refused before the file dialog, so no
    // tool is started to fail where nobody reads it; an open table was checked before.
    void saveOfATableTooLargeIsRefusedBeforeTheDialog() {
        ScriptedDialogs dialogs;
        RecordingStarter starter;
        TableExporter exporter("/opt/q", Fresh(), &dialogs, &starter, nullptr);
        ExportContext c = TwoFiles();
        c.source = {1280, 720};
        // 60000 pixels on each side exceeds the 32768 limit quoted in the message below.
        c.settings.outputWidth = 60000;
        c.settings.outputHeight = 60000;
        exporter.SaveVideo(c);
        // SaveVideo and SavePicture each refuse the table, which gives the two messages and no
        // save request.
        exporter.SavePicture(c, [](const QString&) { QFAIL("no presentation is open"); });
        QVERIFY(dialogs.saveRequests.isEmpty());
        QVERIFY(starter.started.isEmpty());
        QCOMPARE(dialogs.messages.size(), 2);
        QVERIFY2(dialogs.messages[0].contains("60000x60000 is larger than the limit of 32768 pixels on a side"),
                 qPrintable(dialogs.messages[0]));

        const QString dir = Fresh();
        // With a presentation open, the same oversized settings reach the callback with the chosen
        // path unchanged.
        c.presentationOpen = true;
        QString asked;
        dialogs.saves = {{dir + "/shot.png", static_cast<int>(PictureFilter::Png)}};
        exporter.SavePicture(c, [&](const QString& path) { asked = path; });
        QCOMPARE(asked, dir + "/shot.png");
    }

    void savePictureNamesByFilterAndAsksThePresentationWhenOpen() {
        ScriptedDialogs dialogs;
        RecordingStarter starter;
        TableExporter exporter("/opt/q", Fresh(), &dialogs, &starter, nullptr);
        const QString dir = Fresh();
        ExportContext c = TwoFiles();

        // A name without an extension, under the Png filter, gets ".png" appended.
        dialogs.saves = {{dir + "/shot", static_cast<int>(PictureFilter::Png)}};
        exporter.SavePicture(c, [](const QString&) { QFAIL("no presentation is open"); });
        QCOMPARE(dialogs.saveRequests, QStringList{QString("Save picture: ") + kPictureFilters});
        QCOMPARE(starter.started.size(), 1);
        QCOMPARE(starter.started[0].program, QString("/opt/q/GridSnapper"));
        QCOMPARE(starter.started[0].arguments.last(), dir + "/shot.png");

        c.presentationOpen = true;
        QString asked;
        // Under AllFiles the typed ".tif" is kept and ".jpg" is appended. The start count stays at
        // 1 because an open presentation is handed the path and no tool is started.
        dialogs.saves = {{dir + "/shot.tif", static_cast<int>(PictureFilter::AllFiles)}};
        exporter.SavePicture(c, [&](const QString& path) { asked = path; });
        QCOMPARE(asked, dir + "/shot.tif.jpg");
        QCOMPARE(starter.started.size(), 1);

        // Nothing to save from: no dialog at all.
        exporter.SavePicture(ExportContext{}, [](const QString&) { QFAIL("nothing is open"); });
        // Still two prompts, because the empty context returns before any dialog.
        QCOMPARE(dialogs.saveRequests.size(), 2);
    }

    // The real thing: the script runs detached, writes both pictures, and its log tells
    // what ran, for a video whose name would run a command if it were not quoted.
    void aRealPictureBatchWritesEveryPictureAndItsLog() {
        const QString videos = Fresh();
        // The second name holds quotes, $(…), a backtick and a space. Any unquoted use of it in
        // the script would run the touch command.
        const QStringList entries = {videos + "/plain.mkv", videos + "/a'b\"$(touch pwned)`c d.mkv"};
        // Small 50-frame, 32 x 24 videos keep the real run short.
        for (const QString& e : entries) WriteCodedVideo(e.toStdString(), {.frames = 50, .width = 32, .height = 24});
        ScriptedDialogs dialogs;
        DetachedProcessStarter starter;
        const QString temp = Fresh(), results = Fresh();
        // The program folder is the directory of the built GridSnapper, so the actual tool runs.
        const QString programs = QFileInfo(QString::fromStdString(ProgramPath("GridSnapper"))).absolutePath();
        TableExporter exporter(programs, temp, &dialogs, &starter, nullptr);
        ExportContext c;
        c.entries = entries;
        c.currentFile = entries[0];
        // The area is frames 0 to 49 of 50 at 25 fps, covering each whole video.
        c.area = {0, 49, 50, 25};
        c.settings.columns = 2;
        c.settings.rows = 2;
        c.settings.outputWidth = 64;
        c.settings.outputHeight = 48;
        c.settings.pictureFormat = kPicturePng;
        dialogs.folders = {results};
        exporter.Batch(BatchKind::Picture, true, c);
        for (const QString& e : entries)
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(results + "/" + QFileInfo(e).fileName() + ".png"), 60000);
        // The log may still be filling after the pictures exist, so the test waits until it is
        // non-empty.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(temp + "/GridSnapper.log").size() > 0, 10000);
        QFile log(temp + "/GridSnapper.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("plain.mkv"));
        // The stray file is looked for in both the test's working directory and the temp folder.
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + "/pwned"));
        QVERIFY(!QFileInfo::exists(temp + "/pwned"));
    }
};

QUILTOR_QTEST_MAIN(TableExporterTest)
#include "table_exporter_test.moc"

// The file list, its caption and list file, the MediaProbe answer and the status
// texts, and the order of the close steps: all without a window.

#include <sys/stat.h>

#include <QtTest>

#include "frame_video.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/file_list.h"
#include "mainwindow/media_probe.h"
#include "mainwindow/selection_step.h"
#include "process.h"
#include "qt_test_main.h"

using namespace quiltor::desktop;
using namespace quiltor::testing;

// Each private slot is one test. A slot ending in _data supplies the rows that QFETCH reads in the
// slot of the same name.
class FileListTest : public QObject {
    Q_OBJECT
private slots:
    // Add appends in the given order and keeps repeated paths. The first Add on a list with no
    // current entry makes entry 0 current, and later Adds leave the current index alone.
    void addingKeepsOrderAndDuplicatesAndMakesTheFirstCurrent() {
        FileList list;
        list.Add({"/v/a.mp4", "/v/b.mp4"});
        list.Add({"/v/a.mp4"});
        QCOMPARE(list.Entries(), QStringList({"/v/a.mp4", "/v/b.mp4", "/v/a.mp4"}));
        QCOMPARE(list.Current(), 0);
        list.SetCurrent(2);
        list.Add({"/v/c.mp4"});
        QCOMPARE(list.Current(), 2);  // a current entry stays current
    }

    // DeleteTwins keeps the first copy of each entry where it stands and drops later copies. Names
    // that differ only in letter case are not twins.
    void deleteTwins_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("added twice") << QStringList{"a", "a"} << QStringList{"a"};
        QTest::newRow("three copies among others")
            << QStringList{"x", "A", "y", "A", "z", "A"} << QStringList{"x", "A", "y", "z"};
        QTest::newRow("letter case counts") << QStringList{"A.avi", "a.avi"} << QStringList{"A.avi", "a.avi"};
        QTest::newRow("several twins") << QStringList{"b", "a", "b", "a", "b"} << QStringList{"b", "a"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void deleteTwins() {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, kept);
        FileList list;
        list.Add(entries);
        list.DeleteTwins();
        QCOMPARE(list.Entries(), kept);
    }

    // Sorting ignores case and keeps duplicates. Here "A.avi" and "a.avi" come out in the order
    // they were added. After sorting, no entry is current.
    void sortIgnoresCaseKeepsDuplicatesAndLeavesNoCurrent() {
        FileList list;
        list.Add({"b.avi", "A.avi", "c.avi", "a.avi", "b.avi"});
        list.SetCurrent(2);
        list.Sort();
        QCOMPARE(list.Entries(), QStringList({"A.avi", "a.avi", "b.avi", "b.avi", "c.avi"}));
        QCOMPARE(list.Current(), -1);
        list.Add({"d.avi"});  // adding with no current entry makes the first current
        QCOMPARE(list.Current(), 0);
    }

    // The row indices refer to the list before any deletion, and an index given twice removes one
    // row. The current entry "3" stays current although its index drops from 3 to 2. Deleting the
    // current row leaves none current.
    void deleteRowsWalksFromTheLast() {
        FileList list;
        list.Add({"0", "1", "2", "3", "4"});
        list.SetCurrent(3);
        list.DeleteRows({1, 4, 1});
        QCOMPARE(list.Entries(), QStringList({"0", "2", "3"}));
        QCOMPARE(list.CurrentEntry(), QString("3"));
        list.DeleteRows({2});
        QCOMPARE(list.Current(), -1);
        list.Clear();
        QCOMPARE(list.Count(), 0);
        QCOMPARE(list.Current(), -1);
    }

    // The caption counts the current entry from 1, shows 0 when none is current, and drops the
    // bracket for an empty list.
    void caption_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("caption");
        QTest::newRow("empty") << 0 << -1 << "Files list";
        QTest::newRow("third of twelve") << 12 << 2 << "Files list (3/12)";
        QTest::newRow("none current") << 12 << -1 << "Files list (0/12)";
    }
    void caption() {
        QFETCH(int, count);
        QFETCH(int, current);
        QFETCH(QString, caption);
        QCOMPARE(ListCaption(count, current), caption);
        FileList list;
        // One entry per count, so SetCurrent can select any index within the row's range. -1
        // selects none.
        for (int i = 0; i < count; ++i) list.Add({QString::number(i)});
        list.SetCurrent(current);
        QCOMPARE(list.Caption(), caption);
    }

    // SaveListFile returns an empty string on success, or a message naming the path. It writes
    // UTF-8 with CRLF after every entry, the last one included, and keeps ';' and ',' inside
    // names. LoadListFile also takes bare LF and a last line without an ending.
    void listFileIsUtf8WithCrLfAndReadsLfToo() {
        const QString dir = QString::fromStdString(NewTempDir());
        const QString path = dir + "/files.list";
        const QStringList entries = {"/videos/Überwachung 1.mp4", "/videos/dash;cam,2.avi", "/x"};
        QCOMPARE(SaveListFile(path, entries), QString());
        QCOMPARE(QByteArray::fromStdString(ReadFile(path.toStdString())),
                 QByteArray("/videos/\xc3\x9c" "berwachung 1.mp4\r\n/videos/dash;cam,2.avi\r\n/x\r\n"));
        QCOMPARE(LoadListFile(path).value_or(QStringList{"?"}), entries);

        QFile lf(dir + "/lf.list");
        QVERIFY(lf.open(QIODevice::WriteOnly));
        lf.write("/a.mp4\n/b.mp4");
        lf.close();
        QCOMPARE(LoadListFile(lf.fileName()).value_or(QStringList{"?"}), QStringList({"/a.mp4", "/b.mp4"}));

        // A saved empty list loads as an empty list. A file that is not there loads as nullopt.
        QCOMPARE(SaveListFile(path, {}), QString());
        QCOMPARE(LoadListFile(path).value_or(QStringList{"?"}), QStringList());
        QVERIFY(!LoadListFile(dir + "/missing.list"));
        QVERIFY(SaveListFile(dir + "/no folder/files.list", entries).contains(dir + "/no folder/files.list"));
    }

    // A FIFO planted in place of the list is neither waited on nor taken as a list.
    void fifoInPlaceOfTheListIsNoList() {
        // A FIFO with no writer would block a plain open for reading, so the test returning at all
        // shows it was not opened that way.
        const QString path = QString::fromStdString(NewTempDir() + "/files.list");
        QCOMPARE(mkfifo(path.toUtf8().constData(), 0600), 0);
        QVERIFY(!LoadListFile(path));
    }

    // A FIFO that appears as the answer (planted while MediaProbe runs) does not hang
    // the selection step: it counts as no answer.
    void fifoAsTheAnswerIsNoAnswer() {
        const std::string dir = NewTempDir();
        // The script ignores the video and makes a FIFO at its second argument, which is the
        // answer path.
        const std::string planter = dir + "/planter";
        {
            QFile script(QString::fromStdString(planter));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nmkfifo \"$2\"\n");
        }
        QVERIFY(QFile::setPermissions(QString::fromStdString(planter), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QString answer = QString::fromStdString(dir + "/MediaProbe.tmp");
        // 50 tries give the script time to run, so a failure comes from the FIFO and not from
        // impatience.
        ProbeTiming patient;
        patient.tries = 50;
        QVERIFY(!RunMediaProbe(QString::fromStdString(planter), "/some/video.mp4", answer, patient));
        QVERIFY(QFileInfo(answer).exists());  // the FIFO was there, and was not waited on
    }

    // Only the positions of the four numbers matter, not the words between them: width, height,
    // rate, frames, then an optional codec word. The second panel is frames over rate in h:mm:ss,
    // then whole seconds with spaces between thousands. For example, 107892/29.97 = 3600 gives
    // 1:00:00. One frame at rate 1e-10 gives 1e10 s, which is 2777777 h 46 min 40 s. 1 frame at
    // 1e-10 against 1e10 frames would give 1e20 s, more than a signed 64-bit count holds, so that
    // row is rejected.
    void probeAnswer_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("panel1");
        QTest::addColumn<QString>("panel2");
        QTest::newRow("full") << "width 1920 height 1080 fps 25 frames 2250 codec H264\n" << true
                              << "1920x1080@25 [H264]" << "0:01:30 (90 sec)";
        QTest::newRow("no codec word") << "width 640 height 480 fps 30 frames 90 codec" << true << "640x480@30"
                                       << "0:00:03 (3 sec)";
        QTest::newRow("ntsc rate") << "w 720 h 480 r 29.97 n 107892 c MPEG2VIDEO" << true
                                   << "720x480@29.97 [MPEG2VIDEO]" << "1:00:00 (3 600 sec)";
        QTest::newRow("frame count missing") << "width 1920 height 1080 fps 25 frames" << false << "" << "";
        QTest::newRow("width unreadable") << "width wide height 1080 fps 25 frames 2250 codec H264" << false << ""
                                          << "";
        QTest::newRow("empty") << "" << false << "" << "";
        QTest::newRow("rate zero") << "width 8 height 8 fps 0 frames 10 codec X" << true << "8x8@0 [X]"
                                   << "0:00:00 (0 sec)";
        // Numbers no video has, or a length beyond any 64-bit clock, are no answer.
        QTest::newRow("frames beyond 64 bits") << "a 1 b 1 c 1 d 1e19" << false << "" << "";
        QTest::newRow("seconds beyond 64 bits") << "a 1 b 1 c 1e-10 d 1e10" << false << "" << "";
        QTest::newRow("frames infinite") << "a 1 b 1 c 25 d 1e400" << false << "" << "";
        QTest::newRow("rate infinite") << "a 1 b 1 c 1e400 d 10" << false << "" << "";
        QTest::newRow("frames negative") << "a 1 b 1 c 25 d -5" << false << "" << "";
        QTest::newRow("rate negative") << "a 1 b 1 c -25 d 5" << false << "" << "";
        QTest::newRow("largest count") << "a 1 b 1 c 1 d 9e18" << true << "1x1@1"
                                       << "2500000000000000:00:00 (9 000 000 000 000 000 000 sec)";
        QTest::newRow("tiny rate, few frames") << "a 1 b 1 c 1e-10 d 1" << true << "1x1@1e-10"
                                               << "2777777:46:40 (10 000 000 000 sec)";
    }
    void probeAnswer() {
        QFETCH(QString, answer);
        QFETCH(bool, usable);
        QFETCH(QString, panel1);
        QFETCH(QString, panel2);
        const std::string text = answer.toStdString();
        const auto info = ParseProbeAnswer(text);
        QCOMPARE(info.has_value(), usable);
        if (!info) return;
        QCOMPARE(FormatPanelText(*info), panel1);
        QCOMPARE(DurationPanelText(*info), panel2);
    }

    // Digits are grouped by threes with spaces. The time text has an unpadded day of the month.
    void sizeAndTimePanels() {
        QCOMPARE(SizePanelText(1234567), QString("1 234 567 bytes"));
        QCOMPARE(SizePanelText(5000000000LL), QString("5 000 000 000 bytes"));
        const QDateTime time(QDate(2016, 5, 17), QTime(8, 25, 5));
        QCOMPARE(TimePanelText(time), QString("Tue May 17 08:25:05 2016"));
        QCOMPARE(TimePanelText(QDateTime(QDate(2024, 1, 7), QTime(23, 0, 0))), QString("Sun Jan 7 23:00:00 2024"));
    }

    // Runs the real MediaProbe on a 50-frame FFV1 file written at the default 25 fps.
    void mediaProbeAnswersAboutACodedVideo() {
        const std::string dir = NewTempDir();
        const QString video = QString::fromStdString(dir + "/coded clip.mkv");
        WriteCodedVideo(video.toStdString(), {.frames = 50, .width = 64, .height = 48});
        const QString answer = QString::fromStdString(dir + "/MediaProbe.tmp");
        ProbeTiming patient;  // a loaded machine may need more than the usual two seconds
        patient.tries = 50;
        const auto info = RunMediaProbe(QString::fromStdString(ProgramPath("MediaProbe")), video, answer, patient);
        QVERIFY(info);
        QCOMPARE(FormatPanelText(*info), QString("64x48@25 [FFV1]"));
        QCOMPARE(info->frames, std::int64_t(50));
    }

    // A stale answer is left where the new one would go. With no program at the probe path,
    // RunMediaProbe returns nothing and removes that file, so the old text cannot pass for a new
    // answer.
    void missingMediaProbeGivesNoAnswerAndRemovesTheOldOne() {
        const std::string dir = NewTempDir();
        const QString answer = QString::fromStdString(dir + "/MediaProbe.tmp");
        QFile old(answer);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("width 1 height 1 fps 1 frames 1 codec OLD");
        old.close();
        QVERIFY(!RunMediaProbe(QString::fromStdString(dir + "/MediaProbe"), "/no/video.mp4", answer));
        QVERIFY(!QFile::exists(answer));
    }

    // A shorter interval between tries keeps the wait short when no answer comes.
    void videoThatDoesNotOpenGivesNoAnswer() {
        const std::string dir = NewTempDir();
        const QString answer = QString::fromStdString(dir + "/MediaProbe.tmp");
        ProbeTiming quick;
        quick.interval = std::chrono::milliseconds(100);
        QVERIFY(!RunMediaProbe(QString::fromStdString(ProgramPath("MediaProbe")),
                               QString::fromStdString(dir + "/not there.mp4"), answer, quick));
    }

    // Run returns true only for a usable answer. After an unusable one, the current file still
    // moves on and FileInfoKnown stays true with the last width and frames, but the codec is
    // cleared.
    void selectionStepKeepsTheLastAnswerWhenMediaProbeGivesNone() {
        // A stand-in MediaProbe: a usable answer for "good" videos, an unusable one otherwise.
        const QString dir = QString::fromStdString(NewTempDir());
        const QString probe = dir + "/FakeProbe";
        QFile script(probe);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script answers according to whether the video path contains "good", writing to the
        // path given as its second argument.
        script.write("#!/bin/sh\ncase \"$1\" in\n"
                     "  *good*) echo 'width 64 height 48 fps 25 frames 40 codec FAKE' > \"$2\" ;;\n"
                     "  *) echo 'no answer' > \"$2\" ;;\nesac\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ProbeTiming patient;
        patient.tries = 100;
        SleepingWaiter waiter;
        SelectionStep step(probe, dir + "/MediaProbe.tmp", patient, waiter);

        FileList files;
        QVERIFY(!step.Run(files));  // no current entry: nothing to ask about
        QVERIFY(!step.FileInfoKnown());

        files.Add({"/v/good.mp4", "/v/bad.mp4"});
        QVERIFY(step.Run(files));
        QVERIFY(step.FileInfoKnown());
        QCOMPARE(step.CurrentFile(), QString("/v/good.mp4"));
        QCOMPARE(step.Media().frames, std::int64_t(40));
        QCOMPARE(step.Media().codec, QString("FAKE"));

        // Without a usable answer only the current file changes, and the codec word is gone.
        files.SetCurrent(1);
        QVERIFY(!step.Run(files));
        QCOMPARE(step.CurrentFile(), QString("/v/bad.mp4"));
        QVERIFY(step.FileInfoKnown());
        QCOMPARE(step.Media().width, 64);
        QCOMPARE(step.Media().frames, std::int64_t(40));
        QCOMPARE(step.Media().codec, QString());
    }

    // pixelPumpRunning is asked first, and exitPixelPump runs only when it returns true. The
    // presenter, settings and list steps follow in that order either way.
    void closeStepsRunInTheirOrder_data() {
        QTest::addColumn<bool>("pumpRunning");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("pump running") << true << QStringList{"pump?", "pump exit", "presenter exit", "settings", "list"};
        QTest::newRow("no pump") << false << QStringList{"pump?", "presenter exit", "settings", "list"};
    }
    void closeStepsRunInTheirOrder() {
        QFETCH(bool, pumpRunning);
        QFETCH(QStringList, steps);
        QStringList done;
        CloseSteps close;
        close.pixelPumpRunning = [&] { done << "pump?"; return pumpRunning; };
        close.exitPixelPump = [&] { done << "pump exit"; };
        close.exitPresenter = [&] { done << "presenter exit"; };
        close.saveSettings = [&] { done << "settings"; };
        close.saveFileList = [&] { done << "list"; };
        RunCloseSteps(close);
        QCOMPARE(done, steps);
    }
};

// The macro supplies main for FileListTest. The .moc include is needed because a Q_OBJECT class is
// declared in this .cpp file.
QUILTOR_QTEST_MAIN(FileListTest)
#include "file_list_test.moc"

// The window keeps running while its links wait: against companions that hold their
// names and never answer, the event loop goes on (a timer keeps firing) and the steps
// that come round again meanwhile are turned away by their guards; a slow MediaProbe
// likewise, with a choice made meanwhile stepped after the running one. Also the window's
// hand-over of the thumbnail reader's steps and messages to its own thread.

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <thread>

#include "frame_video.h"
#include "ipc/instance_marker.h"
#include "ipc/pixel_pump_client.h"
#include "ipc/presenter_protocol.h"
#include "ipc/shared_block.h"
#include "mainwindow/event_loop_waits.h"
#include "mainwindow/main_window.h"
#include "mainwindow/picture_image.h"
#include "mainwindow/selection_step.h"
#include "mainwindow/logic/presenter_link.h"
#include "mainwindow/logic/read_area_images.h"
#include "playback_fakes.h"
#include "process.h"
#include "qt_test_main.h"
#include "scripted_dialogs.h"

using namespace quiltor;
using namespace quiltor::desktop;
using namespace quiltor::testing;
using namespace std::chrono_literals;

namespace {

bool OnGuiThread() { return QThread::currentThread() == qApp->thread(); }

// Counts the reads of the result block, to see whether a poll step ran.
class CountingMailbox final : public PresenterChannel {
public:
    explicit CountingMailbox(ipc::SendTiming timing) : mailbox_(timing) {}
    bool IsRunning() override { return mailbox_.IsRunning(); }
    int Send(const std::string& text) override { return mailbox_.Send(text); }
    std::optional<ipc::PresenterReading> Read(bool readPosition) override {
        ++reads;
        return mailbox_.Read(readPosition);
    }
    int reads = 0;

private:
    MailboxChannel mailbox_;
};

struct NoStarter final : ProcessStarter {
    bool StartDetached(const std::string&, const std::vector<std::string>&, const std::string&) override { return false; }
};

// A MediaProbe stand-in that takes a second to answer and notes in `log` when it starts
// and when it answers; its codec word is the video's name without ".mp4".
bool WriteSlowProbe(const QString& path, const QString& log) {
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) return false;
    script.write(QStringLiteral("#!/bin/sh\n"
                                "echo \"start $1\" >> '%1'\n"
                                "sleep 1\n"
                                "echo \"answer $1\" >> '%1'\n"
                                "echo \"width 64 height 48 fps 25 frames 40 codec $(basename \"$1\" .mp4)\" > \"$2\"\n")
                     .arg(log)
                     .toUtf8());
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

class WindowNeverFreezesTest : public QObject {
    Q_OBJECT

private slots:
    void pixelPumpReadWaitsWithTheEventLoopRunning() {
        // A PixelPump that holds the link's names and never answers.
        auto mark = ipc::InstanceMarker::create(ipc::PumpMarkName("QLMXF"));
        auto command = ipc::SharedBlock::create(ipc::PumpCommandName("QLMXF"), ipc::kPumpAreaSize);
        auto result = ipc::SharedBlock::create(ipc::PumpResultName("QLMXF"), ipc::kPumpAreaSize);
        QVERIFY(mark && command && result);

        NoStarter starter;
        EventLoopWaiter waiter;
        RecordingMessages messages;
        PixelPumpLink link({"QLMXF", {100ms, 100ms, 10, false}, "/nowhere", 0ms}, starter, waiter);
        AreaSelection area(link, messages);
        area.AcceptDescription("64 48 30 25");

        int ticks = 0;
        std::vector<int> nested;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            nested.push_back(area.ReadFrame(5));  // the track bar dragged meanwhile
        });
        timer.start();
        const int code = area.ReadFrame(1);
        timer.stop();

        QCOMPARE(code, kReadNoAnswer);
        QVERIFY2(ticks >= 20, qPrintable(QString("the timer fired %1 times in about a second").arg(ticks)));
        for (int n : nested) QCOMPARE(n, kReadBusy);
        QVERIFY(!area.Busy());
    }

    void presenterSendWaitsWithTheEventLoopRunningAndThePollIsNotEnteredTwice() {
        // A GridPresenter that holds its names and never acknowledges.
        auto mark = ipc::InstanceMarker::create(ipc::kPresenterMarkerName);
        auto command = ipc::SharedBlock::create(ipc::kPresenterCommandName, ipc::kCommandBlockSize);
        auto result = ipc::SharedBlock::create(ipc::kPresenterResultName, ipc::kResultBlockSize);
        QVERIFY(mark && command && result);

        CountingMailbox mailbox({100ms, 100ms, 8});
        NoStarter starter;
        EventLoopWaiter waiter;
        RecordingMessages messages;
        RecordingPlaybackView view;
        view.files = {"/videos/a.avi"};
        PixelPumpLink pump({"NOPUMP", ipc::kMainLinkTiming, "/nowhere", 0ms}, starter, waiter);
        AreaSelection area(pump, messages);
        SilentArea areaView;
        AreaControl areaControl(area, areaView);
        PresenterLink link({"/nowhere"}, mailbox, starter, waiter, view, messages, areaControl);
        view.link = &link;

        int ticks = 0;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();

        link.Play();  // "open" and "position" each wait in vain
        QVERIFY2(ticks >= 50, qPrintable(QString("the timer fired %1 times during Play").arg(ticks)));
        QCOMPARE(messages.shown.at(0), std::string("Error open"));
        QVERIFY(link.IsOpen());

        // A left pick waits in the result block; the poll takes it and its "pause"
        // waits in vain while the poll timer keeps coming round.
        {
            auto view100 = result->map(ipc::kResultBlockSize);
            QVERIFY(view100);
            const std::string click = ipc::FormatClickText(3.5, ipc::kLeftButtonPressed);
            std::memcpy(view100->data() + ipc::kClickOffset, click.c_str(), click.size() + 1);
        }
        QTimer poll;
        poll.setInterval(20);
        int pollTicks = 0;
        connect(&poll, &QTimer::timeout, [&] {
            ++pollTicks;
            link.PollStep();
        });
        poll.start();
        ticks = 0;
        link.PollStep();
        poll.stop();
        timer.stop();

        QVERIFY2(ticks >= 30, qPrintable(QString("the timer fired %1 times during the poll").arg(ticks)));
        QVERIFY(pollTicks >= 10);
        QCOMPARE(mailbox.reads, 1);  // every poll tick during the step was turned away
        QCOMPARE(view.playerOpens.size(), std::size_t(1));
        QVERIFY(link.IsPaused());
    }

    void selectionStepWaitsForMediaProbeWithTheEventLoopRunningAndIsNotNested() {
        const QString dir = QString::fromStdString(NewTempDir());
        const QString probe = dir + "/SlowProbe";
        const QString log = dir + "/probe.log";
        QVERIFY(WriteSlowProbe(probe, log));
        ProbeTiming patient;  // well beyond the stand-in's second on a loaded machine
        patient.tries = 100;
        EventLoopWaiter waiter;
        QStringList shown;
        int ticks = 0;
        std::vector<int> ticksAtAnswers;
        auto answered = [&](const MediaInfo& media, const QString& file) {
            shown << file + " " + media.codec;
            ticksAtAnswers.push_back(ticks);
        };
        SelectionStep step(probe, dir + "/MediaProbe.tmp", patient, waiter, answered);
        FileList files;
        files.Add({"/v/a.mp4", "/v/b.mp4", "/v/c.mp4"});

        // Meanwhile the user chooses b, then c, and double-clicks c: none of these nests
        // a second step; one more pass follows on c, and the double click's play after it.
        std::vector<bool> nested;
        QStringList done;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            if (ticks == 2 || ticks == 4) {
                files.SetCurrent(ticks == 2 ? 1 : 2);
                nested.push_back(step.Run(files));
            } else if (ticks == 6) {
                nested.push_back(step.Run(files, [&] { done << "play " + step.CurrentFile(); }));
            }
        });
        timer.start();
        const bool lastPassAnswered = step.Run(files, [&] { done << "first done " + step.CurrentFile(); });
        timer.stop();

        QVERIFY(lastPassAnswered);
        // The timer kept firing through both passes of a second or more each.
        QCOMPARE(ticksAtAnswers.size(), std::size_t(2));
        QVERIFY2(ticksAtAnswers[0] >= 20 && ticksAtAnswers[1] - ticksAtAnswers[0] >= 20,
                 qPrintable(QString("ticks at the answers: %1, %2").arg(ticksAtAnswers[0]).arg(ticksAtAnswers[1])));
        QCOMPARE(nested, std::vector<bool>(3, false));
        QVERIFY(!step.Running());
        QFile probeLog(log);
        QVERIFY(probeLog.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(probeLog.readAll()).split('\n', Qt::SkipEmptyParts),
                 QStringList({"start /v/a.mp4", "answer /v/a.mp4", "start /v/c.mp4", "answer /v/c.mp4"}));
        QCOMPARE(shown, QStringList({"/v/a.mp4 a", "/v/c.mp4 c"}));
        QCOMPARE(done, QStringList({"first done /v/a.mp4", "play /v/c.mp4"}));
        QCOMPARE(step.Media().codec, QString("c"));
    }

    void theWindowStepsTheEntryChosenWhileMediaProbeRuns() {
        const QString programs = QString::fromStdString(NewTempDir());
        const QString log = programs + "/probe.log";
        QVERIFY(WriteSlowProbe(programs + "/MediaProbe", log));
        ScriptedDialogs dialogs;
        MainWindowOptions options;
        options.programDirectory = programs;
        options.configDirectory = QString::fromStdString(NewTempDir());
        options.temporaryFolder = QString::fromStdString(NewTempDir());
        options.dialogs = &dialogs;
        options.probeTiming.tries = 100;  // well beyond the stand-in's second on a loaded machine
        MainWindow window(options);
        auto* list = window.findChild<QListWidget*>("ListBox1");
        auto* panel = window.findChild<QLabel*>("StatusPanel1");
        QVERIFY(list && panel);

        // The user picks the second entry while MediaProbe is still asked about the first.
        int ticks = 0;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, [&] {
            if (++ticks == 5) list->setCurrentRow(1);
        });
        timer.start();
        window.AddPaths({"/v/first.mp4", "/v/second.mp4"});
        timer.stop();

        QVERIFY2(ticks >= 40, qPrintable(QString("the timer fired %1 times during two passes").arg(ticks)));
        QFile probeLog(log);
        QVERIFY(probeLog.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(probeLog.readAll()).split('\n', Qt::SkipEmptyParts),
                 QStringList({"start /v/first.mp4", "answer /v/first.mp4", "start /v/second.mp4",
                              "answer /v/second.mp4"}));
        QCOMPARE(window.CurrentFile(), QString("/v/second.mp4"));
        QCOMPARE(panel->text(), QString("64x48@25 [second]"));
        QCOMPARE(window.windowTitle(), QString("Quiltor Video Player - /v/second.mp4"));
    }

    void thumbnailReaderHandsItsStepsToTheWindowThread() {
        const std::string video = NewTempDir() + "/coded.mkv";
        WriteCodedVideo(video, {.frames = 20, .width = 64, .height = 48});
        const std::string program = ProgramPath("PixelPump");

        DetachedProcessStarter starter;
        EventLoopWaiter waiter;
        ScriptedDialogs dialogs;
        QWidget window;
        DialogMessageSink messages(dialogs, &window, "Quiltor Video Player");
        PixelPumpLink link({"QLMXT", ipc::kMainLinkTiming, program.substr(0, program.rfind('/')), 500ms}, starter,
                           waiter);
        AreaSelection area(link, messages);
        std::vector<int> shown;
        bool allOnGui = true;
        auto show = [&] {
            allOnGui = allOnGui && OnGuiThread();
            // As the window shows it: the picture as an image.
            const QImage image = ToImage(area.Picture());
            const QRgb p = image.pixel(32, 24);
            shown.push_back(DecodeFrameColour(cv::Vec3b(qBlue(p), qGreen(p), qRed(p))));
        };
        {
            ReadAreaImages reader(area, PostToThreadOf(&window), {show, show, show});
            reader.Wake(video);
            QTRY_COMPARE_WITH_TIMEOUT(shown.size(), std::size_t(3), 60000);
            reader.Wake("/nowhere/missing.mkv");
            QTRY_COMPARE_WITH_TIMEOUT(reader.PassesDone(), 2, 60000);
        }
        QVERIFY(allOnGui);
        QCOMPARE(shown.at(0), 0);
        QCOMPARE(shown.at(1), 19);
        QCOMPARE(shown.at(2), 10);

        // A message raised on another thread is shown on the window's.
        std::thread other([&] { messages.ShowMessage("Error code: -2"); });
        other.join();
        QTRY_COMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messageCaptions.at(0) + ": " + dialogs.messages.at(0),
                 QString("Quiltor Video Player: Error code: -2"));
        QCOMPARE(dialogs.messageThreads.at(0), qApp->thread());

        std::string ignored;
        link.SendCommand("exit", ignored);
        QTRY_VERIFY_WITH_TIMEOUT(!link.IsRunning(), 20000);
    }
};

QUILTOR_QTEST_MAIN(WindowNeverFreezesTest)
#include "window_never_freezes_test.moc"

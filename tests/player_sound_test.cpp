// The player's sound for real: Qt Multimedia plays a clip's sound into a PulseAudio
// server of the test's own whose one sink plays into nothing (the machine has no audio
// device), while the pictures come from the real PixelPump. The sound becomes ready,
// runs, and the player's clock follows its position, also after a seek.

#include <QtTest>

#include "mainwindow/event_loop_waits.h"
#include "mainwindow/logic/pixel_pump_link.h"
#include "mainwindow/logic/process_starter.h"
#include "player/player_core.h"
#include "player/sound_graph.h"
#include "process.h"
#include "qt_test_main.h"
#include "shared/child_process.h"

using namespace quiltor::desktop;
using namespace quiltor::testing;

namespace {

QString BinDir() { return QFileInfo(QString::fromStdString(ProgramPath("PixelPump"))).absolutePath(); }

// A view that shows nothing but runs the tick timer as the window does.
class TimerView final : public PlayerView {
public:
    explicit TimerView(QTimer& timer) : timer_(timer) {}
    QStringList messages;
    void ShowMessage(const QString& text) override { messages << text; }
    void SetCaption(const QString&) override {}
    void SetPanel(int, const QString&) override {}
    void SetTrackBar(int, int) override {}
    void SetTimerRunning(bool running) override { running ? timer_.start() : timer_.stop(); }
    void ShowLive() override {}
    void ShowStill(const QImage&) override {}
    void DrawFrame(const QImage&) override {}
    void Relayout() override {}
    void ShowMarkBar(bool) override {}
    FrameTurn Turn() const override { return {}; }

private:
    QTimer& timer_;
};

// A PulseAudio server in `dir` with one null sink, ended with the test.
class NullSoundServer {
public:
    explicit NullSoundServer(const QString& dir) : dir_(dir) {}
    ~NullSoundServer() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
    QString Socket() const { return dir_ + "/pulse/native"; }
    // Empty when the server takes clients, else why not.
    QString Start() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", dir_);
        environment.insert("HOME", dir_);
        server_.setProcessEnvironment(environment);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        // A test that crashes takes its server along, or CTest would wait on its output.
        EndWithParent(server_);
        server_.start("pulseaudio", {"--daemonize=no", "--exit-idle-time=-1", "-n", "--log-target=stderr",
                                     "--load=module-null-sink sink_name=quiltor_null",
                                     "--load=module-native-protocol-unix auth-anonymous=1"});
        if (!server_.waitForStarted(10000)) return "pulseaudio did not start: " + server_.errorString();
        QDeadlineTimer deadline(20000);
        while (!QFileInfo::exists(Socket())) {
            if (deadline.hasExpired() || server_.state() == QProcess::NotRunning)
                return "pulseaudio made no socket: " + QString::fromLocal8Bit(server_.readAll());
            QTest::qWait(50);
        }
        return {};
    }

private:
    QString dir_;
    QProcess server_;
};

}  // namespace

class PlayerSoundTest : public QObject {
    Q_OBJECT

private slots:
    void theClockFollowsTheSound() {
        const QString dir = QString::fromStdString(NewTempDir());
        NullSoundServer server(dir);
        const QString why = server.Start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        qputenv("PULSE_SERVER", ("unix:" + server.Socket()).toLocal8Bit());

        // Ten seconds of pictures with a tone.
        const QString clip = dir + "/tone.mp4";
        const ProcessResult made =
            RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=10",
                        "-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", "-c:a", "aac", "-shortest", clip.toStdString()});
        QVERIFY2(made.exitCode == 0, made.err.c_str());

        QTimer timer;
        timer.setInterval(kTickMilliseconds);
        DetachedProcessStarter starter;
        EventLoopWaiter waiter(EventLoopWaiter::UserInput::Held);
        PixelPumpLink link(PlayerLinkOptions(BinDir().toStdString()), starter, waiter);
        QtSoundGraph sound;
        TimerView view(timer);
        PlayerCore core(link, sound, view);
        // The earliest clock a tick showed once the sound was the clock.
        double earliestSoundClock = 1e9;
        connect(&timer, &QTimer::timeout, [&] {
            core.Tick();
            if (core.SoundReady()) earliestSoundClock = std::min(earliestSoundClock, core.Clock());
        });
        // A failed check returns early: the pump is told to exit all the same, or it
        // would outlive the test and hold its output open.
        const auto closeCore = qScopeGuard([&] { core.Close(); });

        core.Open(clip, 1);
        QVERIFY2(core.Opened(), qPrintable(view.messages.join("; ")));
        QTRY_VERIFY2_WITH_TIMEOUT(core.SoundReady(), qPrintable(view.messages.join("; ")), 30000);
        // The sound plays into the null sink, and the clock moves with it.
        QTRY_VERIFY_WITH_TIMEOUT(sound.Position() > 30'000'000, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(core.Clock() > 3, 30000);
        // The sound started where the pictures stood, not at the file's start.
        QVERIFY2(earliestSoundClock >= 1, qPrintable(QString("the clock went back to %1 s").arg(earliestSoundClock)));

        // Paused, the clock is the sound's position as the last tick read it.
        core.Pause();
        QTest::qWait(100);
        core.Tick();
        QVERIFY2(std::abs(core.Clock() - sound.Position() * 1e-7) < 0.5,
                 qPrintable(QString("clock %1 s, sound %2 s").arg(core.Clock()).arg(sound.Position() * 1e-7)));

        // A seek takes the sound along; playing on, the clock follows it from there.
        core.UserMove(25 * 6);  // 6 s
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(sound.Position() * 1e-7 - 6) < 0.5, 10000);
        core.Play();
        QTRY_VERIFY_WITH_TIMEOUT(core.Clock() > 7, 30000);
        QVERIFY2(std::abs(core.Clock() - sound.Position() * 1e-7) < 0.5,
                 qPrintable(QString("clock %1 s, sound %2 s").arg(core.Clock()).arg(sound.Position() * 1e-7)));
        QVERIFY2(view.messages.isEmpty(), qPrintable(view.messages.join("; ")));
    }
};

QUILTOR_QTEST_MAIN(PlayerSoundTest)
#include "player_sound_test.moc"

// The source player's three figures, offscreen with the real PixelPump:
//   at speed 1, the share of the source's frames shown and how far each lies from the
//   sound clock (an audio device's clock stands in: the wall clock, run, paused, moved
//   and sped up as the player tells it);
//   at speed 4, the different frames shown per second;
//   paused, the share of one core the player costs (and its PixelPump beside it).
// Each tick's time is split into the pump's answer, the turn and the drawing, to show
// what limits the figures. The clock of a player without sound (16 ms times the rate
// for every tick that ran) is measured too, against the wall clock.
//   player_bench video [seconds at speed 1]

#include <dirent.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mainwindow/event_loop_waits.h"
#include "mainwindow/logic/pixel_pump_link.h"
#include "mainwindow/logic/process_starter.h"
#include "player/picture_widgets.h"
#include "player/player_core.h"
#include "player/sound_graph.h"

using namespace quiltor::desktop;

namespace {

struct Shown {
    int frame;
    double clockSeconds;  // the clock when the picture was on the surface
};

// The sound clock of an audio device: the wall clock, at the rate, from the last seek.
class WallClockSound final : public SoundGraph {
public:
    void SetEvents(Events events) override { events_ = std::move(events); }
    void Start(const QString&) override {
        running_ = false;
        base_ = 0;
        QTimer::singleShot(0, [this] {
            if (events_.ready) events_.ready();
        });
    }
    void Run() override {
        if (running_) return;
        wall_.start();
        running_ = true;
    }
    void Pause() override {
        base_ = Position();
        running_ = false;
    }
    void Stop() override { Pause(); }
    void SetRate(double rate) override {
        base_ = Position();
        if (running_) wall_.start();
        rate_ = rate;
    }
    void Seek(std::int64_t units) override {
        base_ = units;
        if (running_) wall_.start();
    }
    std::int64_t Position() const override {
        return base_ + (running_ ? static_cast<std::int64_t>(wall_.nsecsElapsed() / 100 * rate_) : 0);
    }
    void SetVolume(float) override {}

private:
    Events events_;
    QElapsedTimer wall_;
    bool running_ = false;
    double rate_ = 1;
    std::int64_t base_ = 0;
};

// Times the pump's answers to "read".
class TimedLink final : public FrameLink {
public:
    explicit TimedLink(FrameLink& link) : link_(link) {}
    double answerSeconds = 0;
    bool EnsureRunning() override { return link_.EnsureRunning(); }
    int SendCommand(std::string_view command, std::string& result) override {
        QElapsedTimer t;
        t.start();
        const int code = link_.SendCommand(command, result);
        if (command.substr(0, 5) == "read ") answerSeconds += t.nsecsElapsed() * 1e-9;
        return code;
    }
    FrameResult MapFrame(std::size_t bytes, const unsigned char*& pixels) override {
        return link_.MapFrame(bytes, pixels);
    }

private:
    FrameLink& link_;
};

// Draws each frame on a live surface at once, as the window does, and notes it.
class BenchView : public PlayerView {
public:
    explicit BenchView(LiveSurface* surface, QTimer* timer) : surface_(surface), timer_(timer) {}
    PlayerCore* core = nullptr;
    SoundGraph* clock = nullptr;  // null: the wall clock since `wall` started
    QElapsedTimer wall;
    std::vector<Shown> shown;
    double drawSeconds = 0;

    void ShowMessage(const QString& text) override { std::fprintf(stderr, "player_bench: %s\n", qPrintable(text)); }
    void SetCaption(const QString&) override {}
    void SetPanel(int, const QString&) override {}
    void SetTrackBar(int, int) override {}
    void SetTimerRunning(bool running) override { running ? timer_->start() : timer_->stop(); }
    void ShowLive() override {}
    void ShowStill(const QImage&) override {}
    void DrawFrame(const QImage& picture) override {
        QElapsedTimer t;
        t.start();
        surface_->SetPicture(picture);
        surface_->repaint();
        drawSeconds += t.nsecsElapsed() * 1e-9;
        shown.push_back({core->LastFetched(), clock ? clock->Position() * 1e-7 : wall.nsecsElapsed() * 1e-9});
    }
    void Relayout() override {}
    void ShowMarkBar(bool) override {}
    FrameTurn Turn() const override { return {}; }

private:
    LiveSurface* surface_;
    QTimer* timer_;
};

void RunFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The CPU seconds of the PixelPump serving this bench's namespace, or -1 when not found.
double PumpCpuSeconds(const std::string& ipcDir) {
    DIR* proc = opendir("/proc");
    if (!proc) return -1;
    double seconds = -1;
    while (dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream environ("/proc/" + pid + "/environ");
        std::string all((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
        std::ifstream cmdline("/proc/" + pid + "/cmdline");
        std::string command;
        std::getline(cmdline, command, '\0');
        if (command.find("PixelPump") == std::string::npos ||
            all.find("QUILTOR_IPC_DIR=" + ipcDir + '\0') == std::string::npos)
            continue;
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoll(field);
            if (i == 15) stime = std::stoll(field);
        }
        seconds = static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
    }
    closedir(proc);
    return seconds;
}

struct TickTimes {
    int ticks = 0;
    double seconds = 0;
};

void PrintSplit(const char* what, const TickTimes& ticks, const TimedLink& link, const BenchView& view) {
    const int fetched = std::max<std::size_t>(1, view.shown.size());
    const double answer = link.answerSeconds / fetched * 1000;
    const double draw = view.drawSeconds / fetched * 1000;
    const double tick = ticks.seconds / fetched * 1000;
    std::printf("    %s: %d ticks, %zu fetched; a fetching tick %.1f ms: answer %.1f, turn %.1f, draw %.1f\n", what,
                ticks.ticks, view.shown.size(), tick, answer, std::max(0.0, tick - answer - draw), draw);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: player_bench video [seconds at speed 1]\n", stderr);
        return 2;
    }
    // A namespace of our own, so a running desktop program is never disturbed.
    char dir[] = "/tmp/quiltor-player-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    setenv("QUILTOR_IPC_DIR", dir, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const QString video = QString::fromLocal8Bit(argv[1]);
    const double playSeconds = argc > 2 ? std::atof(argv[2]) : 30;

    QWidget window;
    auto* surface = new LiveSurface(&window);
    surface->setGeometry(0, 0, 1175, 661);
    window.resize(1175, 661);
    window.show();
    QTimer timer;
    timer.setInterval(kTickMilliseconds);
    timer.setTimerType(Qt::PreciseTimer);
    DetachedProcessStarter starter;
    EventLoopWaiter waiter(EventLoopWaiter::UserInput::Held);
    PixelPumpLink pump(PlayerLinkOptions(BIN_DIR), starter, waiter);
    TimedLink link(pump);
    WallClockSound sound;
    BenchView view(surface, &timer);
    PlayerCore core(link, sound, view);
    view.core = &core;
    view.clock = &sound;
    TickTimes ticks;
    PlayerCore* ticked = &core;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QElapsedTimer t;
        t.start();
        ticked->Tick();
        ++ticks.ticks;
        ticks.seconds += t.nsecsElapsed() * 1e-9;
    });
    const auto restart = [&] {
        view.shown.clear();
        view.drawSeconds = 0;
        link.answerSeconds = 0;
        ticks = {};
    };

    // Speed 1 from the start, following the sound clock.
    core.Open(video, 0);
    if (!core.Opened()) return 1;
    const double fps = core.Facts().frameRate;
    restart();
    RunFor(std::min(playSeconds, core.Duration() - 1));
    std::set<int> distinct;
    int onTime = 0;
    double worstLag = 0;
    for (const Shown& s : view.shown) {
        distinct.insert(s.frame);
        const double lag = s.clockSeconds - s.frame / fps;
        worstLag = std::max(worstLag, std::abs(lag));
        if (std::abs(lag) <= 1 / fps) ++onTime;
    }
    const int sourceFrames = view.shown.empty() ? 0 : view.shown.back().frame - view.shown.front().frame + 1;
    std::printf("  speed 1: %zu of %d source frames shown (%.1f %%), %.1f %% within one frame time of the sound "
                "clock (worst %.1f ms)   (goal: at least 99 %%, each within one frame time)\n",
                distinct.size(), sourceFrames, 100.0 * distinct.size() / std::max(1, sourceFrames),
                100.0 * onTime / std::max<std::size_t>(1, view.shown.size()), worstLag * 1000);
    PrintSplit("speed 1", ticks, link, view);
    // Where frames were missed: the longest runs of source frames never shown.
    std::vector<std::pair<int, int>> gaps;  // frames missed, the first of them
    int previous = view.shown.empty() ? 0 : view.shown.front().frame;
    for (const Shown& s : view.shown) {
        if (s.frame > previous + 1) gaps.emplace_back(s.frame - previous - 1, previous + 1);
        previous = std::max(previous, s.frame);
    }
    std::sort(gaps.rbegin(), gaps.rend());
    std::printf("    speed 1: first frame shown %d; missed:", view.shown.empty() ? -1 : view.shown.front().frame);
    for (std::size_t i = 0; i < gaps.size() && i < 4; ++i) std::printf(" %d from %d;", gaps[i].first, gaps[i].second);
    std::printf(" %zu runs in all\n", gaps.size());

    // Speed 4: 100 source frames a second, one tick in 16 ms.
    core.Open(video, 0);
    core.SetSpeed(kHighestSpeed);
    RunFor(0.2);  // the sound comes up
    restart();
    QElapsedTimer fast;
    fast.start();
    RunFor(std::min(7.0, core.Duration() / 4 - 2));
    distinct.clear();
    for (const Shown& s : view.shown) distinct.insert(s.frame);
    std::printf("  speed 4: %.1f different frames a second   (goal: at least 55; the 16 ms tick allows 62.5)\n",
                distinct.size() / (fast.nsecsElapsed() * 1e-9));
    PrintSplit("speed 4", ticks, link, view);

    // Paused: nothing to fetch until Play, a step or a seek.
    core.Pause();
    RunFor(0.5);
    const double cpuBefore = CpuSeconds();
    const double pumpBefore = PumpCpuSeconds(dir);
    QElapsedTimer pausedWall;
    pausedWall.start();
    RunFor(5);
    const double pausedSeconds = pausedWall.nsecsElapsed() * 1e-9;
    const double share = (CpuSeconds() - cpuBefore) / pausedSeconds;
    const double pumpAfter = PumpCpuSeconds(dir);
    std::printf("  paused: %.2f %% of one core   (goal: under 1 %%; its PixelPump beside it: %s)\n", share * 100,
                pumpBefore >= 0 && pumpAfter >= 0
                    ? (QString::number((pumpAfter - pumpBefore) / pausedSeconds * 100, 'f', 2) + " %")
                          .toUtf8()
                          .constData()
                    : "not found");

    // Without sound the player keeps its own clock, 16 ms times the rate a tick: a tick
    // the timer could not run on time is lost to it, so it falls behind the wall clock.
    core.Close();
    core.SetSpeed(0);
    struct Silent final : SoundGraph {
        void SetEvents(Events) override {}
        void Start(const QString&) override {}
        void Run() override {}
        void Pause() override {}
        void Stop() override {}
        void SetRate(double) override {}
        void Seek(std::int64_t) override {}
        std::int64_t Position() const override { return 0; }
        void SetVolume(float) override {}
    } silent;
    PlayerCore own(link, silent, view);
    view.core = &own;
    view.clock = nullptr;
    ticked = &own;
    own.Open(video, 0);
    restart();
    view.wall.start();
    RunFor(std::min(10.0, own.Duration() - 1));
    worstLag = 0;
    for (const Shown& s : view.shown) worstLag = std::max(worstLag, std::abs(s.clockSeconds - s.frame / fps));
    std::printf("  without sound, speed 1: the own clock lay at most %.1f ms from the wall clock over %.0f s\n",
                worstLag * 1000, std::min(10.0, own.Duration() - 1));
    own.Close();
    rmdir(dir);
    return 0;
}

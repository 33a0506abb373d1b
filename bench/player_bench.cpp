// The source player's three figures, offscreen with the real PixelPump:
//   at speed 1, the share of the source's frames shown and how far each lags the clock;
//   at speed 4, the different frames shown per second;
//   paused, the share of one core the player costs.
//   player_bench video [seconds at speed 1]

#include <stdlib.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "player/picture_widgets.h"
#include "player/player_core.h"
#include "player/player_link.h"
#include "player/sound_graph.h"

using namespace quiltor::desktop;

namespace {

struct Shown {
    int frame;
    double wallSeconds;  // since the open
};

// Draws each frame on a live surface at once, as the window does, and notes it.
class BenchView : public PlayerView {
public:
    explicit BenchView(LiveSurface* surface, QTimer* timer) : surface_(surface), timer_(timer) {}
    PlayerCore* core = nullptr;
    QElapsedTimer wall;
    std::vector<Shown> shown;

    void ShowMessage(const QString& text) override { std::fprintf(stderr, "player_bench: %s\n", qPrintable(text)); }
    void SetCaption(const QString&) override {}
    void SetPanel(int, const QString&) override {}
    void SetTrackBar(int, int) override {}
    void SetTimerRunning(bool running) override { running ? timer_->start() : timer_->stop(); }
    void ShowLive() override {}
    void ShowStill(const QImage&) override {}
    void DrawFrame(const QImage& picture) override {
        surface_->SetPicture(picture);
        surface_->repaint();
        shown.push_back({core->LastFetched(), wall.nsecsElapsed() * 1e-9});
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
    PixelPumpPlayerLink link(BIN_DIR);
    QtSoundGraph sound;
    BenchView view(surface, &timer);
    PlayerCore core(link, sound, view);
    view.core = &core;
    QObject::connect(&timer, &QTimer::timeout, [&] { core.Tick(); });

    // Speed 1 from the start.
    core.Open(video, 0);
    if (!core.Opened()) return 1;
    const double fps = core.Facts().frameRate;
    view.wall.start();
    RunFor(std::min(playSeconds, core.Duration() - 1));
    const double played = view.wall.nsecsElapsed() * 1e-9;
    std::set<int> distinct;
    int onTime = 0;
    double worstLag = 0;
    for (const Shown& s : view.shown) {
        distinct.insert(s.frame);
        // The frame the clock stood at when the picture was on the surface.
        const double lag = s.wallSeconds - s.frame / fps;
        worstLag = std::max(worstLag, std::abs(lag));
        if (std::abs(lag) <= 1 / fps) ++onTime;
    }
    const int sourceFrames = view.shown.empty() ? 0 : view.shown.back().frame + 1;
    std::printf("  speed 1: %zu of %d source frames shown (%.1f %%), %.1f %% within one frame time of the clock "
                "(worst %.1f ms; clock: %s)   (goal: at least 99 %%)\n",
                distinct.size(), sourceFrames, 100.0 * distinct.size() / std::max(1, sourceFrames),
                100.0 * onTime / std::max<std::size_t>(1, view.shown.size()), worstLag * 1000,
                core.SoundReady() ? "sound" : "own, no audio device");
    (void)played;

    // Speed 4: 100 source frames a second, one tick in 16 ms.
    core.Open(video, 0);
    core.SetSpeed(kHighestSpeed);
    view.shown.clear();
    view.wall.restart();
    const double fastSeconds = std::min(7.0, core.Duration() / 4 - 1);
    RunFor(fastSeconds);
    distinct.clear();
    for (const Shown& s : view.shown) distinct.insert(s.frame);
    std::printf("  speed 4: %.1f different frames a second   (goal: at least 55; the 16 ms tick allows 62.5)\n",
                distinct.size() / (view.wall.nsecsElapsed() * 1e-9));

    // Paused: the tick still runs, and finds nothing to do.
    core.Pause();
    RunFor(0.5);
    const double cpuBefore = CpuSeconds();
    QElapsedTimer pausedWall;
    pausedWall.start();
    RunFor(5);
    const double share = (CpuSeconds() - cpuBefore) / (pausedWall.nsecsElapsed() * 1e-9);
    std::printf("  paused: %.2f %% of one core   (goal: under 1 %%)\n", share * 100);
    core.Close();
    rmdir(dir);
    return 0;
}

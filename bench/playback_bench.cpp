// playback_bench: what the desktop program's user waits for, on the very links its
// window uses (bench/run.sh):
//   playback_bench thumbnails VIDEO RUNS  from a file chosen to its three thumbnails shown:
//                                         "cold" (PixelPump started by the pass), then the
//                                         median of RUNS passes with PixelPump running
//   playback_bench play VIDEO RUNS        from Play pressed (the open line sent) to the first
//                                         table shown (GridPresenter reporting its step 1),
//                                         median of RUNS, GridPresenter already running
// Each prints one line of milliseconds. QUILTOR_IPC_DIR should name a private folder.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ipc/presenter_client.h"
#include "mainwindow/logic/presenter_link.h"
#include "mainwindow/logic/read_area_images.h"
#include "playback_fakes.h"

using namespace quiltor;
using namespace quiltor::desktop;
using namespace quiltor::testing;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <typename Done>
bool WaitFor(Done done, std::chrono::seconds limit = 60s) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

int Thumbnails(const std::string& video, int runs) {
    DetachedProcessStarter starter;
    SleepingWaiter waiter;
    RecordingMessages messages;
    PixelPumpLink link({kMainLinkTag, ipc::kMainLinkTiming, BIN_DIR, 500ms}, starter, waiter);
    AreaSelection area(link, messages);
    std::vector<double> warm;
    double cold = -1;
    {
        // The window runs each show step at once when idle: here, on the reader's thread.
        ReadAreaImages reader(area, [](ReadAreaImages::Step step) { step(); }, {});
        for (int i = 0; i <= runs; ++i) {
            const auto start = Clock::now();
            reader.Wake(video);
            if (!WaitFor([&] { return reader.PassesDone() == i + 1; })) {
                std::fprintf(stderr, "playback_bench: no thumbnails of %s\n", video.c_str());
                return 1;
            }
            const double ms = Ms(Clock::now() - start);
            if (i == 0)
                cold = ms;
            else
                warm.push_back(ms);
        }
    }
    std::string ignored;
    link.SendCommand("exit", ignored);
    if (!messages.shown.empty()) std::fprintf(stderr, "playback_bench: %s\n", messages.shown.front().c_str());
    std::printf("%.0f %.0f\n", cold, Median(warm));
    return 0;
}

// The mailbox, noting when the open line goes out.
class TimedMailbox final : public PresenterChannel {
public:
    bool IsRunning() override { return mailbox_.IsRunning(); }
    int Send(const std::string& text) override {
        if (text.rfind("open ", 0) == 0) openSent = Clock::now();
        return mailbox_.Send(text);
    }
    std::optional<ipc::PresenterReading> Read(bool readPosition) override { return mailbox_.Read(readPosition); }
    Clock::time_point openSent;

private:
    MailboxChannel mailbox_;
};

int Play(const std::string& video, int runs) {
    TimedMailbox mailbox;
    DetachedProcessStarter starter;
    SleepingWaiter waiter;
    RecordingMessages messages;
    RecordingPlaybackView view;
    view.files = {video};
    view.settings.pause = 0;  // the defaults otherwise: 4 x 4 at 1280 x 720
    PixelPumpLink pump({"NOPUMP", ipc::kMainLinkTiming, "/nowhere", 0ms}, starter, waiter);
    AreaSelection area(pump, messages);
    SilentArea areaView;
    AreaControl areaControl(area, areaView);
    PresenterLink link({BIN_DIR}, mailbox, starter, waiter, view, messages, areaControl);
    area.AcceptDescription("1280 720 15000 25");
    std::vector<double> times;
    long previousCount = -1;
    for (int i = 0; i < runs; ++i) {
        // Each run a stretch one step shorter, so its table is told from the one before.
        link.Stop();
        area.SetEnd(14999 - 16 * i);
        link.Play();
        if (!WaitFor([&] {
                const auto r = ipc::ReadPresenterResult();
                return r && r->stepCount.value_or(0) > 0 && *r->stepCount != previousCount &&
                       r->step.value_or(0) >= 1;
            })) {
            std::fprintf(stderr, "playback_bench: GridPresenter showed no table of %s\n", video.c_str());
            return 1;
        }
        times.push_back(Ms(Clock::now() - mailbox.openSent));
        previousCount = ipc::ReadPresenterResult().value_or(ipc::PresenterReading{}).stepCount.value_or(-1);
    }
    link.Stop();
    if (!messages.shown.empty()) std::fprintf(stderr, "playback_bench: %s\n", messages.shown.front().c_str());
    std::printf("%.0f\n", Median(times));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("Usage: playback_bench thumbnails|play VIDEO RUNS\n", stderr);
        return 1;
    }
    const std::string what = argv[1];
    const int runs = std::max(1, std::atoi(argv[3]));
    if (what == "thumbnails") return Thumbnails(argv[2], runs);
    if (what == "play") return Play(argv[2], runs);
    std::fprintf(stderr, "playback_bench: no measure \"%s\"\n", what.c_str());
    return 1;
}

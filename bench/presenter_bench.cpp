// PresenterBench: the figures of the presenter benchmark (bench/run.sh).
//   PresenterBench roundtrip N          acknowledged sends to a running presenter
//   PresenterBench steprate VIDEO SEC [COLS ROWS WIDTH HEIGHT]
//                                       a running presenter's steps per second under "play"
//   PresenterBench tableloop VIDEO SEC  the same table stepped without mailbox or window
//   PresenterBench mailbox N            one poll and one position write, in microseconds
//   PresenterBench send TEXT            one command, as the desktop program sends it
// Each prints one line of numbers.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "compositor/canvas.h"
#include "compositor/cell_slots.h"
#include "compositor/table_layout.h"
#include "gridpresenter/presenter_range.h"
#include "ipc/presenter_client.h"
#include "ipc/presenter_mailbox.h"
#include "ipc/presenter_protocol.h"

using namespace quiltor;
using Clock = std::chrono::steady_clock;

namespace {

struct TableSize {
    int cols = 4, rows = 4, width = 1280, height = 720;
};

// The bench table: frames 0 to 14999 (the ten-minute clip), 4 x 4 at 1280 x 720 unless
// told otherwise.
ipc::OpenCommand BenchTable(const std::string& video, const TableSize& size = {}) {
    ipc::OpenCommand c;
    c.framesBegin = 0;
    c.framesEnd = 14999;
    c.cols = size.cols;
    c.rows = size.rows;
    c.width = size.width;
    c.height = size.height;
    c.blocks = 1;
    c.speed = 1;
    c.border = 2;
    c.borderColor = 0xFFFFFF;
    c.pause = 0;
    c.videoName = video;
    return c;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool Send(const std::string& text, const ipc::SendTiming& timing = {}) {
    std::string reply;
    const int code = ipc::SendPresenterCommand(text, reply, timing);
    if (code != ipc::kSendDone) std::fprintf(stderr, "PresenterBench: \"%s\" gave %d\n", text.c_str(), code);
    return code == ipc::kSendDone;
}

int RoundTrip(int n) {
    // Alternating texts: each differs from what the presenter remembers, so each is new.
    const char* texts[] = {"pause", "position 0"};
    std::vector<double> protocol, answer;
    for (int i = 0; i < n; ++i) {
        auto t0 = Clock::now();
        if (!Send(texts[i % 2])) return 1;
        protocol.push_back(Ms(Clock::now() - t0));
    }
    // How soon the acknowledgement is really there: checked every millisecond.
    for (int i = 0; i < n; ++i) {
        auto t0 = Clock::now();
        if (!Send(texts[i % 2], {std::chrono::milliseconds(0), std::chrono::milliseconds(1), 20000})) return 1;
        answer.push_back(Ms(Clock::now() - t0));
    }
    std::sort(protocol.begin(), protocol.end());
    std::sort(answer.begin(), answer.end());
    std::printf("%.1f %.1f %.1f %.1f\n", protocol[n / 2], protocol.back(), answer[n / 2], answer.back());
    return 0;
}

int StepRate(const std::string& video, double seconds, const TableSize& size) {
    const ipc::OpenCommand open = BenchTable(video, size);
    const long last = static_cast<long>(RangeFromOpen(open).stepCount()) - 1;
    auto stepNow = [] {
        auto r = ipc::ReadPresenterResult();
        return r && r->step ? *r->step : -1L;
    };
    // The result block holds the last table's position until the new one steps.
    const long before = stepNow();
    // "position 0" moves every source to its stretch, so the steps counted are plain ones.
    // Opening and moving 225 sources may take longer than the protocol's 10 s.
    const ipc::SendTiming patient{std::chrono::milliseconds(100), std::chrono::milliseconds(100), 1200};
    if (!Send(ipc::FormatOpenCommand(open), patient) || !Send("position 0", patient) || !Send("play")) return 1;
    const auto waitFor = [](auto done) {
        while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    // From the second step on, for a fixed time or to the table's last step.
    waitFor([&] {
        const long step = stepNow();
        return step >= 1 && step != before;
    });
    const long s0 = stepNow();
    const auto t0 = Clock::now();
    const auto limit = std::chrono::duration<double>(seconds);
    waitFor([&] { return Clock::now() - t0 >= limit || stepNow() >= last; });
    const long s1 = stepNow();
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    Send("pause");
    std::printf("%.2f\n", (s1 - s0) / elapsed);
    return 0;
}

int TableLoop(const std::string& video, double seconds) {
    const ipc::OpenCommand open = BenchTable(video);
    const TableParams table = TableFromOpen(open);
    const PresenterRange range = RangeFromOpen(open);
    const TableLayout layout = ComputeLayout(table);
    cv::Mat canvas = PrepareCanvas(table.WIDTH, table.HEIGHT, table.BORDER_COLOR);
    CellSlots slots;
    slots.openAll(video, table.cellCount());
    slots.repositionAll([&](int cell) { return range.targetFrame(0, cell); });
    for (int i = 0; i < 12; ++i) slots.composeAll(table, layout, canvas, table.Speed);  // warm up
    long steps = 0;
    const auto t0 = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
        slots.composeAll(table, layout, canvas, table.Speed);
        ++steps;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("%.2f\n", steps / elapsed);
    return 0;
}

int MailboxCost(int n) {
    auto mailbox = ipc::PresenterMailbox::create();
    if (!mailbox) {
        std::fprintf(stderr, "PresenterBench: %s\n", mailbox.message().c_str());
        return 1;
    }
    std::string reply;
    ipc::SendPresenterCommand("play", reply);
    volatile std::size_t sink = 0;  // keeps the polls from being optimised away
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        sink = sink + mailbox->poll().size();
        mailbox->writePosition(i, n);
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
    std::printf("%.3f\n", us);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "roundtrip" && argc == 3) return RoundTrip(std::max(1, std::atoi(argv[2])));
    if (mode == "steprate" && argc == 4) return StepRate(argv[2], std::atof(argv[3]), {});
    if (mode == "steprate" && argc == 8)
        return StepRate(argv[2], std::atof(argv[3]),
                        {std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])});
    if (mode == "tableloop" && argc == 4) return TableLoop(argv[2], std::atof(argv[3]));
    if (mode == "mailbox" && argc == 3) return MailboxCost(std::max(1, std::atoi(argv[2])));
    if (mode == "send" && argc == 3) return Send(argv[2]) ? 0 : 1;
    std::fputs("Usage: PresenterBench roundtrip N | steprate VIDEO SEC [COLS ROWS WIDTH HEIGHT] | tableloop VIDEO SEC"
               " | mailbox N | send TEXT\n",
               stderr);
    return 2;
}

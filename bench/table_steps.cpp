// TableStepBench: the table loop of GridPlayer and GridRenderer without a window or
// a file: opens one source per cell, walks the video and prints the step rate, the
// frames decoded per second and the peak memory.
//   TableStepBench cols rows width height video [max_steady_seconds [speed]]
//
// The first step, which moves every source to its stretch, is timed apart, beside
// the frames it has to decode (each cell from the keyframe a seek lands on to its
// first frame). The steady rate is taken after it and after a few more steps: a
// decoder of B-frames has already decoded some frames past the one it showed when
// positioning ended, and counting those would put the rate above what the machine
// can decode. The steady window ends with the video or after max_steady_seconds
// (default 12). `speed` is the frame step (default 1).

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "compositor/canvas.h"
#include "compositor/cell_slots.h"
#include "compositor/table_layout.h"
#include "compositor/table_stepper.h"

using namespace quiltor;

namespace {

// Steps after the first that are not counted: more than any decoder's reordering delay.
constexpr int kWarmSteps = 8;

using Clock = std::chrono::steady_clock;

double SecondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// CPU seconds this process has used so far, all threads.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::int64_t FramesRead(CellSlots& slots) {
    std::int64_t frames = 0;
    for (int k = 0; k < slots.count(); ++k) frames += slots.slot(k).framesRead;
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fputs("Usage: TableStepBench cols rows width height video [max_steady_seconds [speed]]\n", stderr);
        return 2;
    }
    TableParams table;
    table.COLS = std::atoi(argv[1]);
    table.ROWS = std::atoi(argv[2]);
    table.WIDTH = std::atoi(argv[3]);
    table.HEIGHT = std::atoi(argv[4]);
    table.BORDER = 2;
    const double maxSteadySeconds = argc > 6 ? std::atof(argv[6]) : 12.0;
    table.Speed = argc > 7 ? std::max(1, std::atoi(argv[7])) : 1;
    if (auto why = CheckTableLimits(table, kMaxPlayedCells)) {
        std::fprintf(stderr, "TableStepBench: %s\n", why->c_str());
        return 1;
    }

    const auto start = Clock::now();
    CellSlots slots;
    slots.openAll(argv[5], table.cellCount());
    const SourceFacts facts = slots.slot(0).source->facts();
    const PlayPlan plan = PlanPlay(facts.fps, static_cast<double>(facts.frameCount), 0, 0, table);
    const TableLayout layout = ComputeLayout(table);
    cv::Mat canvas = PrepareCanvas(table.WIDTH, table.HEIGHT, 0);
    TableStepper stepper(plan);
    const auto opened = Clock::now();

    // What the first step must decode: every cell from its seek's keyframe to its frame.
    std::int64_t firstStepNeed = 0;
    for (int k = 0; k < slots.count() && !stepper.finished(); ++k) {
        if (!slots.slot(k).source || !slots.slot(k).source->isOpened()) continue;
        const auto target = static_cast<std::int64_t>(stepper.stretchStart(k));
        const std::int64_t from = slots.slot(k).source->seekStart(target);
        firstStepNeed += target - (from < 0 ? 0 : from) + 1;
    }
    const auto planned = Clock::now();
    const double cpuBefore = CpuSeconds();
    if (!stepper.finished()) stepper.step(slots, table, layout, canvas);
    const auto positioned = Clock::now();
    const double firstStepCpu = CpuSeconds() - cpuBefore;

    int warm = 0;
    while (!stepper.finished() && warm < kWarmSteps) {
        stepper.step(slots, table, layout, canvas);
        ++warm;
    }
    const auto steadyStart = Clock::now();
    const double cpuSteady = CpuSeconds();
    int steps = 0;
    std::int64_t frames = 0;
    auto now = steadyStart;
    while (!stepper.finished() && SecondsBetween(steadyStart, now) < maxSteadySeconds) {
        stepper.step(slots, table, layout, canvas);
        frames += FramesRead(slots);
        ++steps;
        now = Clock::now();
    }
    const double steadyCpu = CpuSeconds() - cpuSteady;
    slots.releaseAll();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double seconds = SecondsBetween(steadyStart, now);
    const double rate = seconds > 0 ? steps / seconds : 0;
    std::printf("steps %d seconds %.3f open_seconds %.3f first_step_seconds %.3f first_step_frames %lld "
                "first_step_cpu %.1f warm_steps %d steps_per_second %.2f frames_per_second %.1f steady_cpu %.1f cells %d "
                "peak_mib %.0f\n",
                steps, seconds, SecondsBetween(start, opened), SecondsBetween(planned, positioned),
                static_cast<long long>(firstStepNeed), firstStepCpu, warm, rate, seconds > 0 ? frames / seconds : 0.0,
                steadyCpu, table.cellCount(), usage.ru_maxrss / 1024.0);
    return 0;
}

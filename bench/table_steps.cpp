// TableStepBench: the table loop of GridPlayer and GridRenderer without a window or
// a file: opens one source per cell, walks the whole video and prints the step rate
// and the peak memory. The first step, which moves every source to its stretch, is
// timed apart from the steps that follow.
//   TableStepBench cols rows width height video [max_steps]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "compositor/canvas.h"
#include "compositor/cell_slots.h"
#include "compositor/table_layout.h"
#include "compositor/table_stepper.h"

using namespace quiltor;

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fputs("Usage: TableStepBench cols rows width height video [max_steps]\n", stderr);
        return 2;
    }
    TableParams table;
    table.COLS = std::atoi(argv[1]);
    table.ROWS = std::atoi(argv[2]);
    table.WIDTH = std::atoi(argv[3]);
    table.HEIGHT = std::atoi(argv[4]);
    table.BORDER = 2;
    const int maxSteps = argc > 6 ? std::atoi(argv[6]) : -1;
    if (auto why = CheckTableLimits(table, kMaxPlayedCells)) {
        std::fprintf(stderr, "TableStepBench: %s\n", why->c_str());
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    CellSlots slots;
    slots.openAll(argv[5], table.cellCount());
    const SourceFacts facts = slots.slot(0).source->facts();
    const PlayPlan plan = PlanPlay(facts.fps, static_cast<double>(facts.frameCount), 0, 0, table);
    const TableLayout layout = ComputeLayout(table);
    cv::Mat canvas = PrepareCanvas(table.WIDTH, table.HEIGHT, 0);
    TableStepper stepper(plan);
    const auto opened = std::chrono::steady_clock::now();
    if (!stepper.finished()) stepper.step(slots, table, layout, canvas);
    const auto positioned = std::chrono::steady_clock::now();
    int steps = 0;
    while (!stepper.finished() && steps != maxSteps) {
        stepper.step(slots, table, layout, canvas);
        ++steps;
    }
    const auto end = std::chrono::steady_clock::now();
    slots.releaseAll();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto secondsBetween = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    const double seconds = secondsBetween(positioned, end);
    std::printf("steps %d seconds %.3f open_seconds %.3f first_step_seconds %.3f "
                "steps_per_second %.2f frames_per_second %.1f peak_mib %.0f\n",
                steps, seconds, secondsBetween(start, opened), secondsBetween(opened, positioned),
                steps / seconds, steps * static_cast<double>(table.cellCount()) / seconds,
                usage.ru_maxrss / 1024.0);
    return 0;
}

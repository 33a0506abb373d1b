// GridPlayer: plays a video as a table in a window, once through the range.
//   GridPlayer [options] infile

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/highgui.hpp>

#include "common/console_program.h"
#include "compositor/canvas.h"
#include "compositor/cell_slots.h"
#include "compositor/play_console.h"
#include "compositor/table_layout.h"
#include "compositor/table_stepper.h"
#include "compositor/tool_options.h"

using namespace quiltor;

namespace {

constexpr const char* kWindow = "Grid Player";

int Refuse(const std::string& why) {
    std::fprintf(stderr, "GridPlayer: %s\n", why.c_str());
    return 1;
}

// Closing the window destroys it; asking for a property of it then fails.
bool WindowClosed() {
    try {
        return cv::getWindowProperty(kWindow, cv::WND_PROP_VISIBLE) < 1;
    } catch (const cv::Exception&) {
        return true;
    }
}

// What the mouse callback needs: where the cells are, and the console to print on.
struct MouseTarget {
    const TableLayout* layout;
    ConsoleProgress* progress;
};

void OnMouse(int event, int x, int y, int /*flags*/, void* target) {
    const auto* to = static_cast<const MouseTarget*>(target);
    if (auto report = MouseReport(event, x, y, *to->layout)) to->progress->print(*report);
}

int Run(const std::vector<std::string>& args) {
    const ParseResult parsed = ParseToolOptions(args, TableTool::Player);
    PrintParseNotes(parsed);
    if (!parsed.options) return parsed.exitCode;
    ToolOptions options = *parsed.options;
    TableParams& table = options.table;
    if (auto why = CheckGridLimits(table, kMaxPlayedCells)) return Refuse(*why);
    if (auto why = CheckPlayLimits(table)) return Refuse(*why);
    if (!HasDisplay()) return Refuse(NoDisplayReason("the table"));

    CellSlots slots;
    slots.openAll(options.input, table.cellCount());
    const SourceFacts facts = slots.slot(0).source->facts();
    if (!slots.slot(0).source->isOpened() && IsOptionWord(options.input, TableTool::Player))
        return Refuse(CannotOpenVideo(options.input, TableTool::Player));
    if (!slots.slot(0).source->isOpened() && (options.width == -1 || options.height == -1))
        return Refuse("cannot open " + options.input + " to derive the size of the table");
    if (auto why = ResolveTable(options, facts.width, facts.height, kMaxPlayedCells)) return Refuse(*why);
    const PlayPlan plan =
        PlanPlay(facts.fps, static_cast<double>(facts.frameCount), options.begin, options.end, table);

    const TableLayout layout = ComputeLayout(table);
    // Two canvases: the next step is composed while the window shows this one and
    // waits, so the decoders never stand idle during display and pause.
    cv::Mat canvases[2] = {PrepareCanvas(table.WIDTH, table.HEIGHT, table.BORDER_COLOR),
                           PrepareCanvas(table.WIDTH, table.HEIGHT, table.BORDER_COLOR)};
    std::fputs(PlayReport(options, "result.avi").c_str(), stdout);
    ConsoleProgress progress(stdout, isatty(STDOUT_FILENO) == 1);
    MouseTarget mouseTarget{&layout, &progress};
    cv::namedWindow(kWindow, cv::WINDOW_AUTOSIZE);

    TableStepper stepper(plan);
    int composing = 0;
    std::future<void> nextStep;
    const auto startStep = [&] {
        if (stepper.finished()) return;
        if (auto percent = stepper.progressBeforeStep())
            progress.show(ProgressLine(*percent, stepper.stepNumber(), stepper.stepTotal()));
        nextStep = std::async(std::launch::async, [&, target = composing] {
            stepper.step(slots, table, layout, canvases[target]);
        });
    };
    startStep();
    while (nextStep.valid()) {
        nextStep.get();
        const cv::Mat& shown = canvases[composing];
        composing ^= 1;
        startStep();
        cv::imshow(kWindow, shown);
        cv::setMouseCallback(kWindow, OnMouse, &mouseTarget);
        cv::waitKey(1);
        if (WindowClosed()) break;  // the user closed the window: end the run cleanly
        if (options.pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options.pause));
    }
    if (nextStep.valid()) nextStep.wait();

    slots.releaseAll();
    progress.end();
    std::fputs("Finished!\n", stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        return Refuse(e.what());
    }
}

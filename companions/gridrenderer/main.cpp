// GridRenderer: writes a table video (AVI) of a video, the frames GridPlayer would
// show, step for step.
//   GridRenderer [options] infile outfile

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include <opencv2/videoio.hpp>

#include "compositor/canvas.h"
#include "compositor/cell_slots.h"
#include "compositor/play_console.h"
#include "compositor/table_layout.h"
#include "compositor/table_stepper.h"
#include "compositor/tool_options.h"
#include "compositor/video_source.h"

using namespace quiltor;
namespace fs = std::filesystem;

namespace {

std::atomic<int> gStopSignal{0};

extern "C" void OnStopSignal(int signal) { gStopSignal = signal; }

int Refuse(const std::string& why) {
    std::fprintf(stderr, "GridRenderer: %s\n", why.c_str());
    return 1;
}

std::string SizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// The AVI being written. It grows under a temporary name beside the output and takes
// the output's name only when finished, so a failed run never leaves a file that
// looks complete. Each frame is encoded on a second thread while the next is composed.
class TableVideoFile {
public:
    explicit TableVideoFile(const std::string& output) : output_(output), part_(output + ".part.avi") {}
    ~TableVideoFile() {
        if (pending_.valid()) pending_.wait();
        writer_.release();
        if (!finished_) {
            std::error_code ignored;
            fs::remove(part_, ignored);
        }
    }

    bool open(const std::string& fourcc, double fps, cv::Size size) {
        const int code = cv::VideoWriter::fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]);
        try {
            return writer_.open(part_, cv::CAP_FFMPEG, code, fps, size, true) && writer_.isOpened();
        } catch (const cv::Exception&) {
            return false;
        }
    }

    // Hands `canvas` to the encoder; it must stay untouched until the next write returns.
    void write(const cv::Mat& canvas) {
        if (pending_.valid()) pending_.get();
        pending_ = std::async(std::launch::async, [this, &canvas] { writer_.write(canvas); });
        ++frames_;
    }

    int frames() const { return frames_; }

    // Closes the file (so that it plays) and gives it the output's name.
    bool finish(std::string& why) {
        if (pending_.valid()) pending_.get();
        writer_.release();
        std::error_code error;
        if (frames_ == 0 || fs::file_size(part_, error) == 0 || error) {
            why = "nothing was written to " + output_;
            return false;
        }
        fs::rename(part_, output_, error);
        if (error) {
            why = "cannot name the written video " + output_ + ": " + error.message();
            return false;
        }
        finished_ = true;
        return true;
    }

private:
    std::string output_;
    std::string part_;
    cv::VideoWriter writer_;
    std::future<void> pending_;
    int frames_ = 0;
    bool finished_ = false;
};

int Run(const std::vector<std::string>& args) {
    const ParseResult parsed = ParseToolOptions(args, TableTool::Renderer);
    if (!parsed.options) {
        std::fputs(UsageLine(TableTool::Renderer), stdout);
        // A batch line that lost its file names is a failure; asking for help is not.
        return args.empty() || parsed.askedForHelp ? 0 : 1;
    }
    ToolOptions options = *parsed.options;
    TableParams& table = options.table;
    if (auto why = CheckGridLimits(table, kMaxPlayedCells)) return Refuse(*why);
    if (auto why = CheckPlayLimits(table)) return Refuse(*why);
    if (options.fourcc.size() != 4) return Refuse("FOURCC=" + options.fourcc + " is not four characters");
    if (options.fps < 0) return Refuse("fps=" + std::to_string(options.fps) + " is negative");

    CellSlots slots;
    slots.stopWhen(&gStopSignal);
    slots.openAll(options.input, table.cellCount());
    if (gStopSignal != 0)
        return Refuse("stopped by signal " + std::to_string(gStopSignal.load()) + " before the first frame");
    if (!slots.slot(0).source->isOpened()) return Refuse("cannot open the video " + options.input);
    const SourceFacts facts = slots.slot(0).source->facts();
    if (auto why = ResolveTable(options, facts.width, facts.height, kMaxPlayedCells)) return Refuse(*why);

    const double fps = options.fps > 0 ? options.fps : facts.fps;
    if (!(fps > 0)) return Refuse("the video " + options.input + " tells no frame rate; give fps=");
    const PlayPlan plan =
        PlanPlay(facts.fps, static_cast<double>(facts.frameCount), options.begin, options.end, table);
    if (plan.blocks.L <= 0) {
        return Refuse("the range of " + options.input + " holds fewer frames than the " +
                      std::to_string(table.cellCount()) + " cells of the table: nothing to write");
    }

    TableVideoFile video(options.output);
    if (!video.open(options.fourcc, fps, cv::Size(table.WIDTH, table.HEIGHT))) {
        return Refuse("cannot write " + options.output + " with FOURCC=" + options.fourcc + " at " +
                      SizeText(table.WIDTH, table.HEIGHT) + " pixels");
    }

    char rate[64];
    std::snprintf(rate, sizeof rate, "FPS:\t\t%g\n", fps);
    std::fputs(PlayReport(options, options.output, "FOURCC:\t\t" + options.fourcc + "\n" + rate).c_str(),
               stdout);
    ConsoleProgress progress(stdout, isatty(STDOUT_FILENO) == 1);
    progress.recordPosition();

    // Two canvases: one is composed while the other is encoded.
    const TableLayout layout = ComputeLayout(table);
    cv::Mat canvases[2] = {PrepareCanvas(table.WIDTH, table.HEIGHT, table.BORDER_COLOR),
                           PrepareCanvas(table.WIDTH, table.HEIGHT, table.BORDER_COLOR)};
    TableStepper stepper(plan);
    for (int current = 0; !stepper.finished() && gStopSignal == 0; current ^= 1) {
        if (auto percent = stepper.progressBeforeStep())
            progress.show(ProgressLine(*percent, stepper.stepNumber(), stepper.stepTotal()));
        stepper.step(slots, table, layout, canvases[current]);
        if (gStopSignal != 0) break;  // the step may have been cut short
        video.write(canvases[current]);
    }
    slots.releaseAll();

    std::string why;
    if (!video.finish(why)) return Refuse(why);
    if (gStopSignal != 0) {
        return Refuse("stopped by signal " + std::to_string(gStopSignal.load()) + " after " +
                      std::to_string(video.frames()) + " frames; " + options.output +
                      " holds them and plays");
    }
    std::fputs("Finished!\n", stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    QuietMediaLogs();
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        return Refuse(e.what());
    }
}

// GridRenderer: writes a table video of a video, the frames GridPlayer would show,
// step for step, in the container its output name asks for.
//   GridRenderer [options] infile outfile

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <opencv2/videoio.hpp>

extern "C" {
#include <libavformat/avformat.h>
}

#include "common/safe_file.h"

#include "common/text.h"
#include "compositor/canvas.h"
#include "compositor/cell_slots.h"
#include "compositor/play_console.h"
#include "compositor/table_layout.h"
#include "compositor/table_stepper.h"
#include "compositor/tool_options.h"
#include "compositor/tool_output.h"
#include "compositor/video_source.h"
#include "compositor/writer_tag.h"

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

// The frame rates the video writer takes: it turns the rate into a fraction of
// integers (and loops for ever on an infinite one); MPEG-4 codecs refuse a
// denominator above 65535.
constexpr double kMinFps = 0.01;
constexpr double kMaxFps = 65535;

// Pictures decoders may read ahead for the cells (at 4 x 4 on 1280 x 720, 1,500 of
// them): a video is written once and in full, so decoding each frame once, and a
// block's frames without waiting at every step, is worth holding some.
constexpr std::int64_t kHandOverBytes = std::int64_t{256} << 20;

bool UsableFps(double fps) { return fps >= kMinFps && fps <= kMaxFps; }

std::string FpsRangeText() { return "(" + FormatDecimal(kMinFps) + " to " + FormatDecimal(kMaxFps) + ")"; }

// Why the video writer refused to open, found by trying it again with one thing
// changed at a time: a size and a rate every listed codec takes (CIF at 25 frames
// per second), then the table's size, then the chosen rate.
std::string WhyWriterRefused(const std::function<bool(double, cv::Size)>& tryOpen, const std::string& output,
                             const std::string& fourcc, double fps, cv::Size size) {
    const cv::Size cif(352, 288);
    const std::string start = "cannot write " + output + ": ";
    if (!tryOpen(25, cif)) {
        if (auto why = WhyNotCreatable(output)) return *why;
        return start + "the codec FOURCC=" + fourcc + " cannot be written here";
    }
    if (!tryOpen(25, size))
        return start + "the codec FOURCC=" + fourcc + " refuses the size " + SizeText(size.width, size.height);
    if (!tryOpen(fps, cif))
        return start + "the codec FOURCC=" + fourcc + " refuses the frame rate " + FormatDecimal(fps);
    return start + "the codec FOURCC=" + fourcc + " refuses the size " + SizeText(size.width, size.height) +
           " at the frame rate " + FormatDecimal(fps);
}

// Standard error sent nowhere while it lives, for a library call that prints lines of
// its own and has no switch to stop it.
class MutedStandardError {
public:
    MutedStandardError() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0) ::close(nowhere);
    }
    ~MutedStandardError() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    MutedStandardError(const MutedStandardError&) = delete;
    MutedStandardError& operator=(const MutedStandardError&) = delete;

private:
    int saved_ = -1;
};

// The table video being written. It grows under a temporary name beside the output and takes
// the output's name only when finished, so a failed run never leaves a file that
// looks complete. Frames are encoded on a thread of their own while the next are
// composed: steps whose frames were read ahead come in bursts, which a queue of
// canvases takes up while the decoders read on.
class TableVideoFile {
public:
    explicit TableVideoFile(const std::string& output) : output_(output) {}
    ~TableVideoFile() {
        stopEncoding();
        writer_.release();
        // part_ then removes an unfinished file.
    }

    bool open(const std::string& fourcc, double fps, cv::Size size) {
        auto part = PendingFile::Create(output_, {.extension = PartExtension(output_)});
        if (!part) return false;
        part_.emplace(std::move(*part));
        const auto tag = TagForContainer(part_->temporaryPath(), fourcc);
        if (!tag) return false;
        written_ = tag->written;
        const int code = cv::VideoWriter::fourcc(tag->fourcc[0], tag->fourcc[1], tag->fourcc[2], tag->fourcc[3]);
        // Only a container that keeps no tag for the codec makes the writer print.
        std::optional<MutedStandardError> muted;
        if (tag->writerWarns && !VerboseMediaLogs()) muted.emplace();
        try {
            return writer_.open(part_->temporaryPath(), cv::CAP_FFMPEG, code, fps, size, true) && writer_.isOpened();
        } catch (const cv::Exception&) {
            return false;
        }
    }

    // The FOURCC the file gets: the one asked for, or the container's own for its codec.
    const std::string& writtenTag() const { return written_; }

    // Composes into `count` copies of `blank` (at least two), which take turns: one
    // composed, the others queued for the encoder.
    void useCanvases(const cv::Mat& blank, int count) {
        for (int i = 0; i < std::max(2, count); ++i) {
            canvases_.push_back(blank.clone());
            free_.push_back(i);
        }
        encoder_ = std::thread([this] { encodeQueued(); });
    }

    // A canvas the encoder is done with, to compose the next frame into.
    cv::Mat& freeCanvas() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !free_.empty(); });
        const int i = free_.front();
        free_.pop_front();
        return canvases_[i];
    }

    // Queues a canvas freeCanvas gave for encoding.
    void write(cv::Mat& canvas) {
        const int i = static_cast<int>(&canvas - canvases_.data());
        {
            std::lock_guard lock(mutex_);
            queued_.push_back(i);
        }
        changed_.notify_all();
        ++frames_;
    }

    int frames() const { return frames_; }

    // Closes the file (so that it plays) and gives it the output's name.
    bool finish(std::string& why) {
        stopEncoding();
        writer_.release();
        if (!failure_.empty()) {
            why = "cannot write " + output_ + ": " + failure_;
            return false;
        }
        std::error_code error;
        if (frames_ == 0 || fs::file_size(part_->temporaryPath(), error) == 0 || error) {
            why = "nothing was written to " + output_;
            return false;
        }
        if (const auto committed = part_->Commit(); !committed) {
            why = committed.message();
            return false;
        }
        return true;
    }

private:
    // The container follows the output's name, as the video writer picks it; a name
    // without an extension the writer knows gets an AVI.
    static std::string PartExtension(const std::string& output) {
        const std::string extension = fs::path(output).extension().string();
        if (!extension.empty() && av_guess_format(nullptr, output.c_str(), nullptr)) return extension;
        return ".avi";
    }

    // The encoder's thread: writes the queued canvases in order until told to stop and
    // none is left.
    void encodeQueued() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return !queued_.empty() || stopping_; });
            if (queued_.empty()) return;
            const int i = queued_.front();
            lock.unlock();
            try {
                writer_.write(canvases_[i]);
            } catch (const std::exception& e) {
                failure_ = e.what();  // read by finish() after this thread ends
            }
            lock.lock();
            queued_.pop_front();
            free_.push_back(i);
            changed_.notify_all();
        }
    }

    // Encodes what is queued and ends the encoder's thread.
    void stopEncoding() {
        if (!encoder_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        encoder_.join();
    }

    std::string output_;
    std::optional<PendingFile> part_;  // declared before writer_, so it outlives the writer's handle
    cv::VideoWriter writer_;
    std::vector<cv::Mat> canvases_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> free_;    // canvases to compose into
    std::deque<int> queued_;  // canvases waiting for the encoder, the first being encoded
    bool stopping_ = false;
    std::string failure_;  // what the encoder failed with
    std::string written_;
    std::thread encoder_;  // last: it starts after, and ends before, what it uses
    int frames_ = 0;
};

// The report's codec: what the file holds, and what was asked for when the container
// names that codec otherwise.
std::string FourccReport(const std::string& asked, const std::string& written) {
    if (written == asked) return written;
    if (written.empty()) return asked + " (the container keeps no tag)";
    return written + " (FOURCC=" + asked + ": the container's tag for that codec)";
}

// Canvases queued for the encoder: enough to take up a burst of steps read ahead,
// within 128 MiB.
int QueuedCanvases(int width, int height) {
    const std::int64_t bytes = std::int64_t{width} * height * 3;
    return static_cast<int>(std::clamp<std::int64_t>((std::int64_t{128} << 20) / std::max<std::int64_t>(bytes, 1), 2, 17));
}

int Run(const std::vector<std::string>& args) {
    const ParseResult parsed = ParseToolOptions(args, TableTool::Renderer);
    PrintParseNotes(parsed);
    if (!parsed.options) return parsed.exitCode;
    ToolOptions options = *parsed.options;
    if (auto why = CheckOutputWord(options.output, TableTool::Renderer)) return Refuse(*why);
    TableParams& table = options.table;
    if (auto why = CheckGridLimits(table, kMaxPlayedCells)) return Refuse(*why);
    if (auto why = CheckPlayLimits(table)) return Refuse(*why);
    if (options.fourcc.size() != 4) return Refuse("FOURCC=" + options.fourcc + " is not four characters");
    if (options.fps != 0 && !UsableFps(options.fps))
        return Refuse("fps=" + FormatDecimal(options.fps) + " is out of range " + FpsRangeText());

    CellSlots slots;
    slots.stopWhen(&gStopSignal);
    slots.handOverUpTo(kHandOverBytes);
    slots.openAll(options.input, table.cellCount());
    if (gStopSignal != 0)
        return Refuse("stopped by signal " + std::to_string(gStopSignal.load()) + " before the first frame");
    if (!slots.slot(0).source->isOpened()) return Refuse(CannotOpenVideo(options.input, TableTool::Renderer));
    if (auto why = CheckToolOutput(options.input, options.output, "output")) return Refuse(*why);
    const SourceFacts facts = slots.slot(0).source->facts();
    if (auto why = ResolveTable(options, facts.width, facts.height, kMaxPlayedCells)) return Refuse(*why);

    const double fps = options.fps != 0 ? options.fps : facts.fps;
    if (!(fps > 0)) return Refuse("the video " + options.input + " tells no frame rate; give fps=");
    if (!UsableFps(fps)) {
        return Refuse("the frame rate " + FormatDecimal(fps) + " of the video " + options.input +
                      " cannot be written " + FpsRangeText() + "; give fps=");
    }
    const PlayPlan plan =
        PlanPlay(facts.fps, static_cast<double>(facts.frameCount), options.begin, options.end, table);
    if (plan.blocks.L <= 0) {
        return Refuse("the range of " + options.input + " holds fewer frames than the " +
                      std::to_string(table.cellCount()) + " cells of the table: nothing to write");
    }

    TableVideoFile video(options.output);
    if (!video.open(options.fourcc, fps, cv::Size(table.WIDTH, table.HEIGHT))) {
        const auto tryOpen = [&](double rate, cv::Size size) {
            TableVideoFile probe(options.output);
            return probe.open(options.fourcc, rate, size);
        };
        return Refuse(WhyWriterRefused(tryOpen, options.output, options.fourcc, fps,
                                       cv::Size(table.WIDTH, table.HEIGHT)));
    }

    char rate[64];
    std::snprintf(rate, sizeof rate, "FPS:\t\t%g\n", fps);
    std::fputs(PlayReport(options, options.output, "FOURCC:\t\t" + FourccReport(options.fourcc, video.writtenTag()) +
                                                       "\n" + rate)
                   .c_str(),
               stdout);
    ConsoleProgress progress(stdout, isatty(STDOUT_FILENO) == 1);

    const TableLayout layout = ComputeLayout(table);
    video.useCanvases(PrepareCanvas(table.WIDTH, table.HEIGHT, table.BORDER_COLOR),
                      QueuedCanvases(table.WIDTH, table.HEIGHT));
    TableStepper stepper(plan);
    // The frame each cell is at, to tell a video that ends early from damaged frames.
    EarlyEndCheck earlyEnd(table.cellCount());
    std::vector<std::int64_t> nextFrame(table.cellCount(), 0);
    while (!stepper.finished() && gStopSignal == 0) {
        if (auto percent = stepper.progressBeforeStep())
            progress.show(ProgressLine(*percent, stepper.stepNumber(), stepper.stepTotal()));
        if (stepper.blockChanges())
            for (int k = 0; k < table.cellCount(); ++k)
                nextFrame[k] = static_cast<std::int64_t>(stepper.stretchStart(k));
        cv::Mat& canvas = video.freeCanvas();
        stepper.step(slots, table, layout, canvas);
        if (gStopSignal != 0) break;  // the step may have been cut short
        video.write(canvas);
        for (int k = 0; k < table.cellCount(); ++k) {
            nextFrame[k] += table.Speed;
            // A step past the cell's stretch shows its last frame, which is no end of the video.
            const CellSlot& slot = slots.slot(k);
            const auto shown = static_cast<std::int64_t>(std::min(static_cast<double>(nextFrame[k] - 1), slot.lastFrame));
            earlyEnd.record(k, shown, !slot.buffers.frame.empty());
        }
    }
    slots.releaseAll();
    progress.end();

    std::string why;
    if (!video.finish(why)) return Refuse(why);
    if (gStopSignal != 0) {
        return Refuse("stopped by signal " + std::to_string(gStopSignal.load()) + " after " +
                      std::to_string(video.frames()) + " frames; " + options.output +
                      " holds them and plays");
    }
    if (auto found = earlyEnd.finding())
        std::fprintf(stderr, "GridRenderer: %s\n", EarlyEndMessage(options.input, facts.frameCount, *found).c_str());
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

// CamWall: joins the latest frames of all running CamRecorders into one wall that it
// shows, records into hourly archives and publishes in its own slot.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/highgui.hpp>

#include "camera/archive.h"
#include "camera/archive_file.h"
#include "camera/camera_options.h"
#include "camera/camera_wall.h"
#include "camera/console_keys.h"
#include "camera/frame_ops.h"
#include "camera/local_clock.h"
#include "common/console_program.h"
#include "compositor/video_source.h"
#include "ipc/frame_slot.h"

using namespace quiltor;
using namespace quiltor::camera;

namespace {

// Each text is flushed at once, so a program reading a pipe sees progress immediately.
void Print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

constexpr const char* kWindowTitle = "All cameras";

// Returns 1 so that callers can pass it on as the exit code.
int Refuse(const std::string& why) {
    std::fprintf(stderr, "CamWall: %s\n", why.c_str());
    return 1;
}

const std::string kNoDisplay = NoDisplayReason("its window");

// The full path, so a user finds the archive whatever the current folder was.
std::string FullPath(const std::string& path) {
    std::error_code ec;
    const auto full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

// Each refusal returns before the later resources exist: display check, signal handling, folder,
// wall check and wall, window, archive and slot. After that come the passes, which run until
// Escape or a stop signal.
int RunWall(const WallOptions& o) {
    if (o.show && !HasDisplay()) return Refuse(kNoDisplay);
    // Before any shared block exists, so that a signal ends the passes as Escape does.
    ConsoleKeys keys;

    const std::string folder = ArchiveFolder(o.archive);
    std::error_code ec;
    // The error is not checked here.
    if (o.save) std::filesystem::create_directory(folder, ec);

    if (auto why = CameraWall::Check(o.cols, o.rows, o.width, o.height, o.border)) {
        std::fprintf(stderr, "CamWall: the wall is refused: %s\n", why->c_str());
        return 1;
    }
    CameraWall wall(o.cols, o.rows, o.width, o.height, o.border, o.borderColor);

    bool shown = false;
    if (o.show) {
        cv::namedWindow(kWindowTitle, cv::WINDOW_AUTOSIZE);
        shown = true;
    }
    Print("[i] press {Enter} for show / hide camera window\n");
    Print("[i] press {Escape} for exit\n");

    ArchiveFile archive;
    int fileHour = -1;
    if (o.save) {
        const LocalTime t = LocalNow();
        const std::string path = WallArchivePath(folder, t);
        const auto opened = archive.open(path, o.fps, cv::Size(o.width, o.height));
        if (!opened) return ReportArchiveNotOpened("CamWall", archive);
        Print("Video opened " + FullPath(*opened) + "\n");
        fileHour = t.hour;
    }
    const auto closeArchive = [&] {
        if (archive.close()) Print("Video closed\n");
    };

    std::optional<ipc::FrameSlotWriter> wallSlot;
    // Failing to create the slot only means the wall is not published; it is still shown and
    // recorded.
    if (auto slot = ipc::FrameSlotWriter::create(ipc::kWallSlotName, o.width, o.height)) {
        wallSlot.emplace(std::move(*slot));
    } else {
        std::fprintf(stderr, "Slot %s not created, the wall is not published: %s\n",
                     std::string(ipc::kWallSlotName).c_str(), slot.message().c_str());
    }

    std::int64_t written = 0;
    double start = 0;
    // prevPass starts at the current time, so the first pass waits a full passMs before it runs.
    double prevPass = SteadyMs();
    // With fps 25 a pass lasts 40 ms; an fps of zero or less gives 0, and then passes are not
    // paced.
    const double passMs = o.fps > 0 ? 1000.0 / o.fps : 0;
    cv::Mat& canvas = wall.canvas();
    for (;;) {
        if (written == 0) start = SteadyMs();
        double now = SteadyMs();
        if (now - prevPass < passMs) {
            // The wait is cut down to whole milliseconds: with passMs 40 and 33.7 ms since the
            // last pass, it sleeps 6 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(passMs - (now - prevPass))));
            // The pass starts after the sleep; counting from before it would let the
            // rate creep above fps.
            now = SteadyMs();
        }
        // Cells whose camera gave nothing new keep their previous picture on the canvas.
        wall.gather();
        const LocalTime local = LocalNow();
        const std::string text = TimeText(local);
        if (o.label.on) DrawTimeLabel(canvas, text, o.label);
        if (shown) cv::imshow(kWindowTitle, canvas);
        if (wallSlot) wallSlot->publish(canvas.cols, canvas.rows, canvas.data, canvas.step, text);

        if (o.save) {
            // The count comes from the elapsed time, the rate and the frames written so far; this
            // canvas is written that many times, and written grows with each copy.
            for (std::int64_t n = CatchUpWrites(now - start, o.fps, written); n > 0; --n, ++written)
                archive.write(canvas);
            // On an hour change the archive is closed and a new one is opened; this pass's canvas
            // has already gone into the old file.
            if (local.hour != fileHour) {
                closeArchive();
                const auto opened = archive.open(WallArchivePath(folder, local), o.fps, cv::Size(o.width, o.height));
                if (!opened) return ReportArchiveNotOpened("CamWall", archive);
                Print("Video opened " + FullPath(*opened) + "\n");
            }
            fileHour = local.hour;
        }

        const int key = keys.poll(33, shown);
        if (key == kEscape) break;
        // Pressing Enter without a display prints the reason instead of opening a window that
        // would end the process.
        if (key == kEnter && !shown && !HasDisplay()) {
            Refuse(kNoDisplay);
        } else if (key == kEnter) {
            if (shown) cv::destroyWindow(kWindowTitle);
            else cv::namedWindow(kWindowTitle, cv::WINDOW_AUTOSIZE);
            shown = !shown;
        }
        // prevPass marks the start of this pass, so gather, the writes and the 33 ms key wait all
        // count toward the next passMs; with fps 25, about 7 ms of sleep remains.
        prevPass = now;
    }
    closeArchive();
    if (shown) cv::destroyWindow(kWindowTitle);
    Print("Finished!\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    switch (FindStandardRequest(args)) {
        case StandardRequest::Help: Print(WallHelp()); return 0;
        case StandardRequest::Version: Print(VersionLine("CamWall")); return 0;
        case StandardRequest::None: break;
    }
    const WallWords words = ParseWallOptions(args);
    if (auto exitCode = PrintWordNotes(words, WallUsage())) return *exitCode;
    QuietMediaLogs();  // failures are reported here, in lines of their own
    const auto& options = words.options;
    // Unlike CamRecorder, the wall has no detect mode and starts no archive sweeps.
    return RunWall(*options);
}

// CamRecorder: records one camera into hourly archives with a time label, publishes
// its frames and a table of periodic snapshots in shared slots.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/highgui.hpp>

#include "camera/archive.h"
#include "camera/archive_file.h"
#include "camera/camera_options.h"
#include "camera/camera_source.h"
#include "camera/console_keys.h"
#include "camera/frame_ops.h"
#include "camera/local_clock.h"
#include "camera/retention.h"
#include "camera/snapshot_table.h"
#include "common/console_program.h"
#include "compositor/video_source.h"
#include "ipc/frame_slot.h"
#include "ipc/shared_block.h"

using namespace quiltor;
using namespace quiltor::camera;

namespace {

// Each text is flushed at once, so a program reading a pipe sees progress immediately.
void Print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// Returns 1 so that callers can pass it on as the exit code.
int Refuse(const std::string& why) {
    std::fprintf(stderr, "CamRecorder: %s\n", why.c_str());
    return 1;
}

const std::string kNoDisplay = NoDisplayReason("its windows");

std::string AlreadyRecorded(int camera) {
    return "camera " + std::to_string(camera) + " is already recorded by a running CamRecorder (it holds " +
           ipc::CameraFrameSlotName(camera) + ")";
}

// The full path, so a user finds the archive whatever the current folder was.
std::string FullPath(const std::string& path) {
    std::error_code ec;
    const auto full = std::filesystem::absolute(path, ec);
    // On failure the path is shown as it was given.
    return ec ? path : full.lexically_normal().string();
}

// A highgui window that exists while shown. Without a display it is never shown, as
// Qt would end the process.
class Window {
public:
    explicit Window(std::string title) : title_(std::move(title)) {}
    ~Window() { hide(); }
    void toggle() { shown_ ? hide() : show(); }
    void show() {
        if (shown_) return;
        // Without a display, show prints the reason and stays hidden, so the toggle keys never
        // open a window that would end the process.
        if (!HasDisplay()) {
            Refuse(kNoDisplay);
            return;
        }
        cv::namedWindow(title_, cv::WINDOW_AUTOSIZE);
        shown_ = true;
    }
    void hide() {
        if (!shown_) return;
        cv::destroyWindow(title_);
        shown_ = false;
    }
    // Drawing to a hidden window is skipped, so callers can call this on every frame.
    void display(const cv::Mat& picture) const {
        if (shown_) cv::imshow(title_, picture);
    }
    bool shown() const { return shown_; }

private:
    std::string title_;
    bool shown_ = false;
};

// Lists the cameras 0 to 9 that open, with their reported size, and shows each one in its own
// window until Escape or a stop signal; main checks for a display before calling this.
int DetectMode() {
    ConsoleKeys keys;
    std::vector<std::pair<int, std::unique_ptr<cv::VideoCapture>>> cameras;
    for (int id = 0; id <= 9; ++id) {
        auto capture = std::make_unique<cv::VideoCapture>();
        if (!capture->open(id)) continue;
        std::printf("Camera found:\tId=%d\tResolution: %dx%d\n", id,
                    static_cast<int>(capture->get(cv::CAP_PROP_FRAME_WIDTH)),
                    static_cast<int>(capture->get(cv::CAP_PROP_FRAME_HEIGHT)));
        cameras.emplace_back(id, std::move(capture));
    }
    Print("Press [Esc] for exit\n");
    cv::Mat frame;
    // With no camera found, poll waits on the console instead of in waitKey, so Escape or a signal
    // can still end the loop.
    while (keys.poll(33, !cameras.empty()) != kEscape) {
        for (auto& [id, capture] : cameras) {
            capture->read(frame);
            if (frame.empty()) {
                std::fprintf(stderr, "Something is wrong with the webcam, could not get frame.\n");
                continue;
            }
            // imshow makes the window on its first call for each title.
            cv::imshow("Id=" + std::to_string(id), frame);
        }
    }
    cv::destroyAllWindows();
    return 0;
}

// Why a recorder whose slot could not be made does not record: a live process holds
// the name (another recorder of this camera), or the slot cannot be made at all (an
// unusable shared-memory folder), when a second recorder could not see this one.
std::string SlotRefusal(int camera, const ipc::IpcResult<ipc::FrameSlotWriter>& slot) {
    if (slot.code() == ipc::IpcError::Taken) return AlreadyRecorded(camera);
    return "camera " + std::to_string(camera) + " is not recorded: " + slot.message();
}

// Each refusal returns before the later resources exist: display, free camera slot, signal
// handling, source, camera, table, slots, archive folder and archive, in that order.
int Record(const RecorderOptions& o) {
    if ((o.show || o.showTable) && !HasDisplay()) return Refuse(kNoDisplay);
    // Before the camera is opened: the running recorder of this number owns it.
    if (ipc::SharedBlock::open(ipc::CameraFrameSlotName(o.camera))) return Refuse(AlreadyRecorded(o.camera));

    // Before any shared block exists, so that a signal ends the loop as Escape does.
    ConsoleKeys keys;

    if (auto why = WhySourceMissing(o.source)) {
        Refuse(*why);
        // An exit status of -1 reaches the shell as 255.
        return -1;
    }
    CameraSource camera;
    if (!camera.open(o.camera, o.source)) {
        std::printf("Camera (Id=%d) not open!\n", o.camera);
        return -1;
    }
    const double camW = camera.reportedWidth(), camH = camera.reportedHeight();
    const PictureSize tableSize = DeriveTableSize(o.width, o.height, camW, camH);

    std::unique_ptr<SnapshotTable> table;
    if (o.table) {
        // The table is checked before it is built, so bad sizes give a message instead of a layout
        // the table cannot hold.
        if (auto why = SnapshotTable::Check(o.cols, o.rows, tableSize.width, tableSize.height, o.border)) {
            std::fprintf(stderr, "CamRecorder: the snapshot table is refused: %s\n", why->c_str());
            return 1;
        }
        table = std::make_unique<SnapshotTable>(o.cols, o.rows, tableSize.width, tableSize.height, o.border,
                                                o.borderColor);
    }

    // Made before the archive, so that of two recorders started at once only one records.
    auto frameSlot = ipc::FrameSlotWriter::create(ipc::CameraFrameSlotName(o.camera), static_cast<int>(camW),
                                                  static_cast<int>(camH));
    // Whichever recorder creates the camera slot first goes on; a second one is refused here with
    // the reason the slot failed.
    if (!frameSlot) return Refuse(SlotRefusal(o.camera, frameSlot));
    auto tableSlot = ipc::FrameSlotWriter::create(ipc::CameraTableSlotName(o.camera), tableSize.width, tableSize.height);
    if (!tableSlot) return Refuse(SlotRefusal(o.camera, tableSlot));

    const std::string folder = ArchiveFolder(o.archive);
    std::error_code ec;
    // The error is not checked here.
    if (o.save) std::filesystem::create_directory(folder, ec);

    Window cameraWindow("Camera: " + std::to_string(o.camera));
    char tableTitle[64];
    std::snprintf(tableTitle, sizeof tableTitle, "Camera: %d, period=%g", o.camera, o.period);
    Window tableWindow(tableTitle);
    if (o.show) cameraWindow.show();
    if (o.showTable) tableWindow.show();

    Print("[i] press {Enter} for show / hide camera window\n");
    Print("[i] press {Space} for show / hide table window\n");
    Print("[i] press {Escape} for exit\n");

    // Frames turned by 90 or 270 degrees are recorded at their turned size.
    const cv::Size frameSize(static_cast<int>(camW), static_cast<int>(camH));
    const cv::Size archiveSize = RotatedSize(frameSize, o.rotate);
    ArchiveFile archive;
    // -1 matches no hour; fileHour is compared only when saving.
    int fileHour = -1;
    if (o.save) {
        const LocalTime t = LocalNow();
        const auto opened = archive.open(RecorderArchivePath(folder, t, o.camera), o.fps, archiveSize);
        if (!opened) return ReportArchiveNotOpened("CamRecorder", archive);
        Print("Video opened " + FullPath(*opened) + "\n");
        fileHour = t.hour;
    }
    const auto closeArchive = [&] {
        if (archive.close()) Print("Video closed\n");
    };

    // Each camera number adds 10 s of delay, so recorders of cameras 0, 1 and 2 sweep 0, 10 and 20
    // s after their hour change rather than all at once; a negative number counts as 0.
    RetentionSweeper sweeper(folder, o.keepArchiveHours, std::chrono::milliseconds(std::max(0, o.camera) * 10000LL));

    std::int64_t written = 0;
    double start = 0, lastSnap = 0;
    bool firstPass = true;
    cv::Mat frame, scratch;
    for (;;) {
        // written stays 0 until the first archive write, so start is the time of the last pass
        // before that write.
        if (written == 0) start = SteadyMs();
        // lastSnap starts at the first pass, so the first snapshot comes one period after that
        // pass begins.
        if (firstPass) lastSnap = start;
        firstPass = false;

        camera.read(frame);
        const double now = SteadyMs();
        const LocalTime local = LocalNow();
        if (frame.empty()) {
            Print("Can't capture image!\n");
            closeArchive();
            return -2;
        }
        MirrorFrame(frame, o.hmirror, o.vmirror, scratch);
        RotateFrame(frame, o.rotate, scratch);

        // Keys are read after the frame is turned and before the label is drawn, so a toggle takes
        // effect on this frame's display.
        const int key = keys.poll(33, cameraWindow.shown() || tableWindow.shown());
        if (key == kEscape) break;
        if (key == kEnter) cameraWindow.toggle();
        if (key == kSpace) tableWindow.toggle();

        std::string label;
        if (o.label.on) {
            label = TimeText(local);
            DrawTimeLabel(frame, label, o.label);
        }
        cameraWindow.display(frame);

        if (o.save) {
            // The count comes from the elapsed time, the rate and the frames written so far; this
            // one frame is written that many times, and written grows with each copy.
            for (std::int64_t n = CatchUpWrites(now - start, o.fps, written); n > 0; --n, ++written)
                archive.write(frame);
            // On an hour change the archive is closed and a new one is opened; this pass's frame
            // has already gone into the old file.
            if (local.hour != fileHour) {
                closeArchive();
                const auto opened = archive.open(RecorderArchivePath(folder, local, o.camera), o.fps, archiveSize);
                if (!opened) return ReportArchiveNotOpened("CamRecorder", archive);
                Print("Video opened " + FullPath(*opened) + "\n");
                // Sweeps start only after an hour change, never at startup, and only when the keep
                // time is positive.
                if (o.keepArchiveHours > 0) sweeper.start();
            }
            fileHour = local.hour;
        }

        if (frame.isContinuous())
            frameSlot->publish(frame.cols, frame.rows, frame.data, frame.step, label);

        // period is in seconds: with a period of 5, a snapshot is taken once 5000 ms have passed
        // since the last one.
        if (table && now - lastSnap >= o.period * 1000) {
            table->add(frame);
            tableWindow.display(table->canvas());
            const cv::Mat& c = table->canvas();
            // The table slot is labelled with the time it is published, read afresh here, not with
            // the frame's label.
            tableSlot->publish(c.cols, c.rows, c.data, c.step, TimeText(LocalNow()));
            lastSnap = now;
        }
    }
    // Reached only through Escape or a stop signal; the table window is closed by its destructor.
    closeArchive();
    cameraWindow.hide();
    Print("Finished!\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    switch (FindStandardRequest(args)) {
        case StandardRequest::Help: Print(RecorderHelp()); return 0;
        case StandardRequest::Version: Print(VersionLine("CamRecorder")); return 0;
        case StandardRequest::None: break;
    }
    const RecorderWords words = ParseRecorderOptions(args);
    if (auto exitCode = PrintWordNotes(words, RecorderUsage())) return *exitCode;
    QuietMediaLogs();  // failures are reported here, in lines of their own
    const auto& options = words.options;
    if (options->detect) {
        if (!HasDisplay()) return Refuse(kNoDisplay);
        // Detect mode records nothing and makes no slots.
        return DetectMode();
    }
    return Record(*options);
}

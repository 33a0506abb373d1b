// What CamRecorder and CamWall answer before they record anything: help, version, and
// a refusal of windows without a display.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/camera_options.h"
#include "camera_test_support.h"
#include "child_process.h"
#include "process.h"

using namespace quiltor::testing;
namespace fs = std::filesystem;

namespace {

// Paths of the built programs, set once when the test binary starts.
const std::string kRecorder = ProgramPath("CamRecorder");
const std::string kWall = ProgramPath("CamWall");

// Unsets every display variable for the life of the object.
class NoDisplay {
public:
    // Keeps each variable's value, or none if it was unset, before unsetting it; saved_ is indexed
    // like kNames.
    NoDisplay() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    // Puts back only the variables that had a value; those that were unset before stay unset.
    ~NoDisplay() {
        for (size_t i = 0; i < saved_.size(); ++i)
            if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
    }

private:
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    std::vector<std::optional<std::string>> saved_;
};

}  // namespace

// Help and version anywhere on the line are answered alone: no camera is opened, no
// slot, folder or archive made.
TEST(CameraProgramsTest, HelpAndVersionDoNothingElse) {
    const std::string dir = NewTempDir();
    // The slot folder comes from QUILTOR_IPC_DIR, which must be set for the run; after each case
    // it must hold no slot.
    const std::string ipcDir = std::getenv("QUILTOR_IPC_DIR");
    const std::string capture = fs::current_path() / "capture";
    // Records whether the default "capture" folder existed before, so each help run is checked not
    // to have created it.
    const bool captureBefore = fs::exists(capture);
    struct Case {
        std::string program;
        std::vector<std::string> words;
        std::string out;
    };
    const std::string recorderVersion = "CamRecorder 3.0\n", wallVersion = "CamWall 3.0\n";
    // Some lines end with help or version after words that would open a source, an archive and a
    // window; the answer still comes alone.
    const Case cases[] = {
        {kRecorder, {"--help"}, quiltor::camera::RecorderHelp()},
        {kRecorder, {"-h"}, quiltor::camera::RecorderHelp()},
        {kRecorder, {"--version"}, recorderVersion},
        {kRecorder, {"camera=3", "source=" + dir + "/none.avi", "save", "archiv=" + dir + "/a", "show", "--help"},
         quiltor::camera::RecorderHelp()},
        {kRecorder, {"detect", "--version"}, recorderVersion},
        {kWall, {"--help"}, quiltor::camera::WallHelp()},
        {kWall, {"-h"}, quiltor::camera::WallHelp()},
        {kWall, {"--version"}, wallVersion},
        {kWall, {"show", "save", "archiv=" + dir + "/w", "-h"}, quiltor::camera::WallHelp()},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {c.program};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        // The program's file name and the last word identify the case in a failure message.
        const std::string what = fs::path(c.program).filename().string() + " " + c.words.back();
        const ProcessResult r = RunProcess(argv);
        EXPECT_EQ(r.exitCode, 0) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_TRUE(FileNames(ipcDir).empty()) << what;
        EXPECT_TRUE(FileNames(dir).empty()) << what;
        EXPECT_EQ(fs::exists(capture), captureBefore) << what;
    }
}

// Windows need a display; without one the programs say so instead of aborting, and
// without windows they need none.
TEST(CameraProgramsTest, WindowsWithoutADisplayAreRefused) {
    const std::string dir = NewTempDir();
    // A 20-second source (500 frames at 25 fps) of 64 by 48, so the recorders below run on a file
    // rather than a camera.
    WriteCameraSource(dir + "/cam.avi", 500, 25, 64, 48);
    // The variables stay unset for the rest of the test, so every child started below inherits no
    // display.
    NoDisplay noDisplay;
    const std::string recorderLine =
        "CamRecorder: a display is needed to show its windows (set DISPLAY or WAYLAND_DISPLAY)\n";
    const struct {
        std::vector<std::string> argv;
        std::string err;
    } refusals[] = {
        {{kRecorder, "source=" + dir + "/cam.avi", "show"}, recorderLine},
        {{kRecorder, "source=" + dir + "/cam.avi", "table", "show_table"}, recorderLine},
        {{kRecorder, "detect"}, recorderLine},
        {{kWall, "show"}, "CamWall: a display is needed to show its window (set DISPLAY or WAYLAND_DISPLAY)\n"},
    };
    for (const auto& c : refusals) {
        const ProcessResult r = RunProcess(c.argv);
        // Each refusal exits with 1, one line on standard error and nothing on standard output;
        // detect needs a window too.
        EXPECT_EQ(r.exitCode, 1) << c.argv[1];
        EXPECT_EQ(r.err, c.err) << c.argv[1];
        EXPECT_EQ(r.out, "") << c.argv[1];
    }

    // With table but no show_table the recorder needs no display, and its table slot filling shows
    // that it runs.
    ChildProcess recorder({kRecorder, "camera=2", "source=" + dir + "/cam.avi", "table", "period=0.1"});
    ASSERT_TRUE(WaitUntil([&] { return !ReadSlotPicture("CAM_RECORDER_TABLE_2").empty(); }))
        << recorder.out() << recorder.err();
    // The wall without show runs without a display too and publishes its combined picture.
    ChildProcess wall({kWall, "cols=1", "rows=1", "width=64", "height=48"});
    ASSERT_TRUE(WaitUntil([&] { return !ReadSlotPicture("CAM_RECORDER_FRAME_ALL").empty(); }))
        << wall.out() << wall.err();
    for (ChildProcess* p : {&wall, &recorder}) {
        // Escape on standard input ends each program, which must exit with 0 and write no errors.
        p->send("\x1b");
        EXPECT_EQ(p->wait(), 0) << p->out() << p->err();
        EXPECT_EQ(p->err(), "");
    }
}

// CamWall with recorders on cameras 1 and 4, driven by frame-coded file sources:
// camera 1 shows numbers below 1000, camera 4 numbers from 1000.

#include <signal.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "camera_test_support.h"
#include "child_process.h"
#include "frame_video.h"
#include "ipc/frame_slot.h"
#include "process.h"

using namespace quiltor::testing;
using quiltor::ipc::FrameSlotWriter;
using quiltor::ipc::SlotHeader;

namespace {

const std::string kWall = ProgramPath("CamWall");
const std::string kRecorder = ProgramPath("CamRecorder");
// The 2 x 2 cells of a 200 x 100 wall with a border of 2.
const cv::Rect kCells[] = {{2, 2, 97, 47}, {101, 2, 97, 47}, {2, 51, 97, 47}, {101, 51, 97, 47}};
// OpenCV keeps pixels in blue, green, red order, so this is pure blue, the colour the wall test
// asks for with border_color=0000ff.
const cv::Vec3b kBlue(255, 0, 0);

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One read of the wall slot. The cells are those of a 200 x 100 wall with a border of 2: (200 -
// 3·2) / 2 = 97 wide and (100 - 3·2) / 2 = 47 high, the second column starting at 2 + 97 + 2 = 101
// and the second row at 51.
struct WallView {
    cv::Mat picture;
    // The frame number coded in cell k; the tests treat a negative value as no readable number.
    int cell(int k) const { return DecodeRegion(picture, kCells[k]); }
    // Samples one pixel 40 right and 20 down into cell k, well inside its 97 x 47, which keeps the
    // border colour while no camera has drawn there.
    bool border(int k) const {
        return picture.at<cv::Vec3b>(kCells[k].y + 20, kCells[k].x + 40) == kBlue;
    }
};

// A plain read may catch a picture half written, so callers retry it inside WaitUntil or compare
// reads after a pause.
WallView ReadWall() { return {ReadSlotPicture("CAM_RECORDER_FRAME_ALL")}; }

// Camera 1's source starts at 0 and camera 4's at 1000, so the split tells them apart during
// camera 1's first 1000 frames, 40 s at 25 fps.
bool IsCamera1(int n) { return n >= 0 && n < 1000; }
bool IsCamera4(int n) { return n >= 1000; }

}  // namespace

TEST(CamWallTest, Usage) {
    const ProcessResult r = RunProcess({kWall});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("Usage: \nCamWall show save [cols=]", 0), 0u) << r.out;
}

// An archive folder that cannot be written is named with the cause.
TEST(CamWallTest, AnUnwritableArchiveFolderIsNamedWithTheCause) {
    // Two levels below a fresh temporary folder, so neither level exists.
    const std::string folder = NewTempDir() + "/no/such";
    const ProcessResult r = RunProcess({kWall, "save", "cols=1", "rows=1", "archiv=" + folder});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.out.find("Error! Video file not opened...\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind("CamWall: cannot write " + folder + "/", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" all cameras.avi: the folder " + folder + " does not exist\n"), std::string::npos) << r.err;
}

TEST(CamWallTest, CamerasTakeCellsInNumberOrder) {
    const std::string dir = NewTempDir();
    WriteCameraSource(dir + "/one.avi", 1500, 25, 64, 48, 0);
    WriteCameraSource(dir + "/four.avi", 1500, 25, 64, 48, 1000);

    ChildProcess wall({kWall, "cols=2", "rows=2", "width=200", "height=100", "border=2", "border_color=0000ff",
                       "save", "archiv=" + dir + "/rec"});
    // Without recorders the wall is still published, in the border colour only.
    SlotHeader header;
    ASSERT_TRUE(WaitUntil([&] { return !ReadSlotPicture("CAM_RECORDER_FRAME_ALL", &header).empty(); }))
        << wall.out() << wall.err();
    EXPECT_TRUE(std::regex_match(header.timeText, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
    WallView view = ReadWall();
    ASSERT_EQ(view.picture.size(), cv::Size(200, 100));
    // The first publication may still be half written when read (slots have no lock).
    EXPECT_TRUE(WaitUntil([&] {
        view = ReadWall();
        return view.border(0) && view.border(1) && view.border(2) && view.border(3);
    }));

    // Held in an optional so camera 1's recorder can be stopped and destroyed mid-test while
    // camera 4's goes on.
    std::optional<ChildProcess> one(std::in_place, std::vector<std::string>{kRecorder, "camera=1", "source=" + dir + "/one.avi"});
    ChildProcess four({kRecorder, "camera=4", "source=" + dir + "/four.avi"});
    EXPECT_TRUE(WaitUntil([&] {
        view = ReadWall();
        // Cameras fill cells by number: 1 in cell 0, 4 in cell 1, while cells 2 and 3 stay in the
        // border colour.
        return IsCamera1(view.cell(0)) && IsCamera4(view.cell(1));
    })) << view.cell(0) << " " << view.cell(1);
    EXPECT_TRUE(view.border(2) && view.border(3));

    // A recorder that has its slot but no picture yet takes cell 0, which keeps what
    // it showed; the others move on by one cell.
    {
        // A slot for camera 0 that never gets a picture; the test expects the wall to count it, as
        // the lowest number, while the writer lives in this block.
        auto silent = FrameSlotWriter::create(quiltor::ipc::CameraFrameSlotName(0), 64, 48);
        ASSERT_TRUE(silent) << silent.message();
        EXPECT_TRUE(WaitUntil([&] {
            view = ReadWall();
            return IsCamera1(view.cell(1)) && IsCamera4(view.cell(2));
        })) << view.cell(1) << " " << view.cell(2);
        // What cell 0 showed when camera 0 appeared; 300 ms later it must be the same, since
        // camera 0 publishes nothing.
        const int frozen = view.cell(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        view = ReadWall();
        EXPECT_EQ(view.cell(0), frozen);
        EXPECT_TRUE(view.border(3));
    }

    // With the silent writer gone at the block's end, cameras 1 and 4 take cells 0 and 1 again.
    EXPECT_TRUE(WaitUntil([&] {
        view = ReadWall();
        return IsCamera1(view.cell(0)) && IsCamera4(view.cell(1));
    })) << view.cell(0) << " " << view.cell(1);

    // Camera 1 stops: camera 4 moves up to cell 0; cell 1 keeps camera 4's last picture.
    one->send("\x1b");
    EXPECT_EQ(one->wait(), 0);
    one.reset();
    EXPECT_TRUE(WaitUntil([&] {
        view = ReadWall();
        return IsCamera4(view.cell(0));
    })) << view.cell(0);
    const int kept = view.cell(1);
    EXPECT_TRUE(IsCamera4(kept)) << kept;
    // A cell left without a camera is not redrawn: 300 ms later cell 1 shows the same number.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    view = ReadWall();
    EXPECT_EQ(view.cell(1), kept);
    EXPECT_TRUE(IsCamera4(view.cell(0)));

    wall.send("\x1b");
    EXPECT_EQ(wall.wait(), 0) << wall.out() << wall.err();
    EXPECT_TRUE(Contains(wall.out(), "Video closed\nFinished!\n")) << wall.out();
    EXPECT_TRUE(ReadSlotPicture("CAM_RECORDER_FRAME_ALL").empty());
    const auto names = FileNames(dir + "/rec");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2} all cameras\.avi)")))
        << names[0];
    cv::Size size;
    EXPECT_FALSE(ArchiveFrameNumbers(dir + "/rec/" + names[0], &size).empty());
    EXPECT_EQ(size, cv::Size(200, 100));

    four.signal(SIGTERM);
    EXPECT_EQ(four.wait(), 0);
}

TEST(CamWallTest, OneCellShowsTheLowestCamera) {
    const std::string dir = NewTempDir();
    WriteCameraSource(dir + "/one.avi", 1500, 25, 64, 48, 0);
    WriteCameraSource(dir + "/four.avi", 1500, 25, 64, 48, 1000);
    // Camera 4's recorder starts first, so the single cell goes to the lowest camera number, not
    // to the first recorder.
    ChildProcess four({kRecorder, "camera=4", "source=" + dir + "/four.avi"});
    ChildProcess one({kRecorder, "camera=1", "source=" + dir + "/one.avi"});
    ChildProcess wall({kWall, "cols=1", "rows=1", "width=64", "height=48"});
    cv::Mat picture;
    EXPECT_TRUE(WaitUntil([&] {
        picture = ReadSlotPicture("CAM_RECORDER_FRAME_ALL");
        return !picture.empty() && IsCamera1(DecodeRegion(picture, cv::Rect(8, 8, 48, 32)));
    }));
    // After 300 ms the cell still shows camera 1, so camera 4 does not take turns with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    picture = ReadSlotPicture("CAM_RECORDER_FRAME_ALL");
    EXPECT_TRUE(IsCamera1(DecodeRegion(picture, cv::Rect(8, 8, 48, 32))));
    for (ChildProcess* p : {&wall, &one, &four}) {
        p->send("\x1b");
        EXPECT_EQ(p->wait(), 0);
    }
}

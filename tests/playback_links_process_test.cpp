// The main window's links against the real companions: PixelPump behind AreaSelection
// and the thumbnail reader, GridPresenter behind the presenter link, on small videos
// whose frames tell their number.

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "frame_video.h"
#include "ipc/instance_marker.h"
#include "ipc/presenter_protocol.h"
#include "ipc/shared_block.h"
#include "mainwindow/logic/presenter_link.h"
#include "mainwindow/logic/process_starter.h"
#include "mainwindow/logic/read_area_images.h"
#include "playback_fakes.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::desktop;
using namespace quiltor::testing;
using namespace std::chrono_literals;

namespace {

std::string BinDirectory() {
    const std::string program = ProgramPath("PixelPump");
    return program.substr(0, program.rfind('/'));
}

std::string CodedVideo(int frames) {
    const std::string path = NewTempDir() + "/coded" + std::to_string(frames) + ".mkv";
    WriteCodedVideo(path, {.frames = frames, .width = 64, .height = 48});
    return path;
}

// The frame number that the middle pixel of a row codes.
int FrameInRow(const Picture24& picture, int row) {
    const unsigned char* pixel = picture.Row(row);
    if (!pixel) return -1;
    pixel += picture.RowBytes() / 2 / 3 * 3;
    return DecodeFrameColour(cv::Vec3b(pixel[0], pixel[1], pixel[2]));
}

// A main link to a real PixelPump, ended with "exit" when the test is done.
struct PumpFixture {
    explicit PumpFixture(std::string tag)
        : link({tag, ipc::kMainLinkTiming, BinDirectory(), 500ms}, starter, waiter), area(link, messages) {}
    ~PumpFixture() {
        std::string ignored;
        if (link.IsRunning()) link.SendCommand("exit", ignored);
        WaitUntil([&] { return !link.IsRunning(); }, 20s);
    }
    DetachedProcessStarter starter;
    SleepingWaiter waiter;
    RecordingMessages messages;
    PixelPumpLink link;
    AreaSelection area;
};

TEST(AreaSelectionWithPixelPump, OpenAndReadFrameCodes) {
    const std::string video = CodedVideo(30);
    PumpFixture pump("QLMXA");
    EXPECT_EQ(pump.area.ReadFrame(0), kReadNotOpened);

    ASSERT_EQ(pump.area.Open(video), 0);  // starts PixelPump first
    EXPECT_TRUE(pump.link.IsRunning());
    EXPECT_EQ(pump.area.Width(), 64);
    EXPECT_EQ(pump.area.Height(), 48);
    EXPECT_EQ(pump.area.FrameCount(), 30);
    EXPECT_DOUBLE_EQ(pump.area.Fps(), 25);
    EXPECT_EQ(pump.area.BeginFrame(), 0);
    EXPECT_EQ(pump.area.EndFrame(), 29);
    EXPECT_EQ(pump.area.CurrentFrame(), 15);

    for (int frame : {0, 29, 15, 7}) {
        ASSERT_EQ(pump.area.ReadFrame(frame), kReadDone) << frame;
        const Picture24 picture = pump.area.Picture();
        ASSERT_EQ(picture.width, 64);
        ASSERT_EQ(picture.height, 48);
        EXPECT_EQ(FrameInRow(picture, 0), frame);
        EXPECT_EQ(FrameInRow(picture, 47), frame);
        // The rows arrive unchanged: blue, green, red as the frame holds them.
        const cv::Vec3b colour = FrameColour(frame);
        EXPECT_NEAR(picture.Row(20)[0], colour[0], 8);
        EXPECT_NEAR(picture.Row(20)[2], colour[2], 8);
    }
    EXPECT_EQ(pump.area.ReadFrame(1000), kReadFailed);
    EXPECT_FALSE(pump.area.Busy());
    EXPECT_TRUE(pump.messages.shown.empty());

    std::string ignored;
    ASSERT_EQ(pump.link.SendCommand("exit", ignored), 0);
    ASSERT_TRUE(WaitUntil([&] { return !pump.link.IsRunning(); }));
    EXPECT_EQ(pump.area.ReadFrame(3), kReadNotRunning);
    // The next open starts PixelPump again.
    ASSERT_EQ(pump.area.Open(video), 0);
    EXPECT_EQ(pump.area.ReadFrame(3), kReadDone);
    EXPECT_EQ(FrameInRow(pump.area.Picture(), 10), 3);
}

// The player's profile of the same link: it waits for a started pump's areas rather
// than a fixed time, keeps the data area mapped, and after "exit" starts a new pump
// rather than sending to the one that is ending.
TEST(PixelPumpLinkWithPixelPump, PlayerProfileStartsWaitsAndMapsTheFrame) {
    const std::string video = CodedVideo(30);
    DetachedProcessStarter starter;
    SleepingWaiter waiter;
    PixelPumpLinkOptions options = PlayerLinkOptions(BinDirectory());
    options.tag = "QLMXP";
    PixelPumpLink link(options, starter, waiter);
    const auto shownFrame = [&](int frame) {
        std::string answer;
        if (link.SendCommand("read " + std::to_string(frame) + " 1", answer) != 0 || !answer.empty()) return -1;
        const unsigned char* pixels = nullptr;
        if (link.MapFrame(64 * 48 * 3, pixels) != FrameLink::FrameResult::Ready) return -2;
        const unsigned char* middle = pixels + (10 * 64 + 32) * 3;
        return DecodeFrameColour(cv::Vec3b(middle[0], middle[1], middle[2]));
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(link.EnsureRunning()) << round;
        std::string answer;
        ASSERT_EQ(link.SendCommand("open " + video, answer), 0) << round;
        EXPECT_EQ(answer, "64 48 30 25");
        for (int frame : {4, 5, 20, 2}) EXPECT_EQ(shownFrame(frame), frame) << round;
        // The pump told to go may still hold its names when the next round starts.
        ASSERT_EQ(link.SendCommand("exit", answer), 0);
    }
    EXPECT_TRUE(WaitUntil([&] { return !link.IsRunning(); }, 20s));
}

// A detached start leaves no process of its own between the caller and the program: the
// parent the program sees as it starts lives on (PixelPump ends after its idle limit
// once the parent it saw at its start is gone).
TEST(DetachedProcessStarterWithPrograms, TheParentAProgramSeesAtItsStartLivesOn) {
    DetachedProcessStarter starter;
    const std::string log = NewTempDir() + "/parents.txt";
    // Without its wait a start let the program see the middle process in one start of
    // seven to one of a hundred, by the load of the machine.
    constexpr std::size_t kStarts = 200;
    for (std::size_t i = 0; i < kStarts; ++i)
        ASSERT_TRUE(starter.StartDetached("/bin/sh", {"-c", "echo $PPID"}, log)) << i;
    std::vector<pid_t> parents;
    ASSERT_TRUE(WaitUntil(
        [&] {
            parents.clear();
            std::ifstream in(log);
            for (pid_t parent; in >> parent;) parents.push_back(parent);
            return parents.size() == kStarts;
        },
        60s));
    for (const pid_t parent : parents) EXPECT_TRUE(kill(parent, 0) == 0 || errno == EPERM) << "parent " << parent;
}

// A companion that holds the link's names and never answers.
struct SilentPump {
    explicit SilentPump(const std::string& tag)
        : mark(ipc::InstanceMarker::create(ipc::PumpMarkName(tag))),
          command(ipc::SharedBlock::create(ipc::PumpCommandName(tag), ipc::kPumpAreaSize)),
          result(ipc::SharedBlock::create(ipc::PumpResultName(tag), ipc::kPumpAreaSize)) {}
    ipc::IpcResult<ipc::InstanceMarker> mark;
    ipc::IpcResult<ipc::SharedBlock> command;
    ipc::IpcResult<ipc::SharedBlock> result;
};

TEST(AreaSelectionWithPixelPump, SilentCompanionTimesOutAndOverlappingReadsAreTurnedAway) {
    SilentPump silent("QLMXS");
    ASSERT_TRUE(silent.mark && silent.command && silent.result);
    DetachedProcessStarter starter;
    SleepingWaiter waiter;
    RecordingMessages messages;
    PixelPumpLink link({"QLMXS", {20ms, 20ms, 40, false}, "/nowhere", 0ms}, starter, waiter);
    AreaSelection area(link, messages);

    EXPECT_EQ(area.Open("/videos/none.avi"), -2);
    EXPECT_EQ(messages.shown, Texts{"Error code: -2"});
    EXPECT_FALSE(area.Opened());

    area.AcceptDescription("64 48 30 25");
    int first = 99;
    std::thread reader([&] { first = area.ReadFrame(1); });
    ASSERT_TRUE(WaitUntil([&] { return area.Busy(); }));
    EXPECT_EQ(area.ReadFrame(2), kReadBusy);
    reader.join();
    EXPECT_EQ(first, kReadNoAnswer);
    // The next read sends its command again rather than being turned away.
    EXPECT_FALSE(area.Busy());
    EXPECT_EQ(area.ReadFrame(2), kReadNoAnswer);
}

// Show steps queued for the test's thread, which plays the window.
struct WindowQueue {
    std::mutex lock;
    std::deque<ReadAreaImages::Step> steps;
    void Post(ReadAreaImages::Step step) {
        std::lock_guard<std::mutex> hold(lock);
        steps.push_back(std::move(step));
    }
    void RunPending() {
        std::deque<ReadAreaImages::Step> now;
        {
            std::lock_guard<std::mutex> hold(lock);
            now.swap(steps);
        }
        for (auto& s : now) s();
    }
};

TEST(ReadAreaImagesWithPixelPump, ShowsFirstLastAndMiddleFrameOfTheLatestFile) {
    const std::string first = CodedVideo(30);
    const std::string second = CodedVideo(50);
    PumpFixture pump("QLMXR");
    WindowQueue window;
    int begin = -1, end = -1, current = -1, shows = 0;
    {
        ReadAreaImages reader(
            pump.area, [&](ReadAreaImages::Step s) { window.Post(std::move(s)); },
            {[&] { begin = FrameInRow(pump.area.Picture(), 24), ++shows; },
             [&] { end = FrameInRow(pump.area.Picture(), 24), ++shows; },
             [&] { current = FrameInRow(pump.area.Picture(), 24), ++shows; }});
        reader.Wake(first);
        ASSERT_TRUE(WaitUntil([&] {
            window.RunPending();
            return reader.PassesDone() == 1;
        }, 60s));
        EXPECT_EQ(begin, 0);
        EXPECT_EQ(end, 29);
        EXPECT_EQ(current, 15);

        // A second file chosen while a pass is under way: a pass over it follows.
        reader.Wake(first);
        ASSERT_TRUE(WaitUntil([&] {
            window.RunPending();
            return shows > 3;
        }));
        reader.Wake(second);
        ASSERT_TRUE(WaitUntil([&] {
            window.RunPending();
            return reader.PassesDone() == 3;
        }, 60s));
        EXPECT_EQ(begin, 0);
        EXPECT_EQ(end, 49);
        EXPECT_EQ(current, 25);
        EXPECT_EQ(pump.area.FrameCount(), 50);
    }
    EXPECT_TRUE(pump.messages.shown.empty());
}

class PresenterWithGridPresenter : public ::testing::Test {
protected:
    PresenterWithGridPresenter() {
        view.link = &link;
        areaControl.SetTablePlayback(&link);
        view.settings.columns = 2;
        view.settings.rows = 2;
        view.settings.outputWidth = 128;
        view.settings.outputHeight = 96;
        view.settings.pause = 20;  // slow enough to see the table come back to its start
    }
    ~PresenterWithGridPresenter() override {
        std::string reply;
        ipc::SendPresenterCommand("exit", reply);
        WaitUntil([] { return !ipc::InstanceMarker::isHeld(ipc::kPresenterMarkerName); }, 20s);
    }
    // The step count the presenter reports once it has the table open.
    std::optional<long> StepCount() {
        const auto r = ipc::ReadPresenterResult();
        return r ? r->stepCount : std::nullopt;
    }

    RecordingMailbox mailbox;
    DetachedProcessStarter starter;
    SleepingWaiter waiter;
    RecordingMessages messages;
    RecordingPlaybackView view;
    PixelPumpLink pump{{"NOPUMP", ipc::kMainLinkTiming, "/nowhere", 0ms}, starter, waiter};
    AreaSelection area{pump, messages};
    SilentArea areaView;
    AreaControl areaControl{area, areaView};
    PresenterLink link{{BinDirectory()}, mailbox, starter, waiter, view, messages, areaControl};
};

TEST_F(PresenterWithGridPresenter, PlayStartsItPauseResumesAPickZoomsAndTheEndPlaysAgain) {
    const std::string video = CodedVideo(400);
    view.files = {video};
    area.AcceptDescription("64 48 400 25");
    area.SetBegin(0);
    area.SetEnd(399);

    link.Play();
    ASSERT_TRUE(WaitUntil([&] { return mailbox.IsRunning(); })) << "GridPresenter did not start";
    const std::string open = "open 0 399 2 2 128 96 1 0 0 0 1 2 16777215 20 0 0\t" + video;
    if (!messages.shown.empty()) {
        // A busy machine: the mailbox came after the 200 ms; the next Play tries again.
        EXPECT_EQ(messages.shown.at(0), "Error open");
        ASSERT_TRUE(WaitUntil([] { return ipc::ReadPresenterResult().has_value(); }));
        mailbox.Sent();
        messages.shown.clear();
        link.Play();
    }
    EXPECT_EQ(mailbox.Sent(), (Texts{open, "position 0", "play"}));
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 100; })) << "the table of 400 frames on 4 cells";

    // The poll follows the presenter's steps.
    ASSERT_TRUE(WaitUntil([&] {
        link.PollStep();
        return view.slider > 0;
    }));
    EXPECT_EQ(view.sliderMaximum, 99);

    link.Pause();
    link.Play();
    EXPECT_EQ(mailbox.Sent(), (Texts{"pause", "play"}));

    // A middle-button pick at frame 250's time, written as GridPresenter writes it.
    {
        auto block = ipc::SharedBlock::open(ipc::kPresenterResultName);
        ASSERT_TRUE(block);
        auto view100 = block->map(ipc::kResultBlockSize);
        ASSERT_TRUE(view100);
        const std::string click = ipc::FormatClickText(250 / 25.0, ipc::kMiddleButtonPressed);
        std::memcpy(view100->data() + ipc::kClickOffset, click.c_str(), click.size() + 1);
    }
    link.PollStep();
    EXPECT_EQ(area.BeginFrame(), 200);
    EXPECT_EQ(area.EndFrame(), 300);
    EXPECT_EQ(mailbox.Sent(), (Texts{"pause", "open 200 300 2 2 128 96 1 0 0 0 1 2 16777215 20 0 0\t" + video,
                                     "position 0", "play"}));
    EXPECT_TRUE(messages.shown.empty());
    // GridPresenter has the new table: 101 frames on 4 cells.
    EXPECT_TRUE(WaitUntil([&] {
        const long steps = StepCount().value_or(0);
        return steps == 25 || steps == 26;
    })) << StepCount().value_or(-1);
    EXPECT_EQ(link.ZoomHistory(), Texts{"0 399"});

    // At the last step, "play this track again" starts the table over.
    ASSERT_TRUE(WaitUntil([&] {
        link.PollStep();
        return link.OutputTotal() > 0 && link.OutputPosition() >= link.OutputTotal() - 1;
    }));
    view.settings.endAction = kEndPlayAgain;
    link.EndCheck();
    EXPECT_EQ(mailbox.Sent(), (Texts{"position 0", "play"}));
    EXPECT_TRUE(WaitUntil([&] {
        link.PollStep();
        return link.OutputPosition() < link.OutputTotal() - 5;
    })) << "position " << link.OutputPosition() << " of " << link.OutputTotal();
}

}  // namespace

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "compositor/cell_time.h"
#include "compositor/table_layout.h"
#include "compositor/video_source.h"
#include "frame_video.h"
#include "ipc/instance_marker.h"
#include "ipc/presenter_client.h"
#include "ipc/presenter_protocol.h"
#include "process.h"
#include "scoped_env.h"

extern char** environ;

using namespace quiltor;
using namespace quiltor::ipc;
using namespace quiltor::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Waits generously: the machine may be busy with other tests.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A GridPresenter run in the background, as the desktop program starts it.
class Presenter {
public:
    // `shell`: commands run first in the shell that then becomes the presenter (limits).
    explicit Presenter(const std::string& shell = "") : dir_(NewTempDir()) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> words = {ProgramPath("GridPresenter")};
        if (!shell.empty()) words.insert(words.begin(), {"/bin/sh", "-c", shell + "; exec \"$0\""});
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Presenter() {
        if (pid_ <= 0) return;
        std::string reply;
        SendPresenterCommand("exit", reply);
        if (!waitForEnd()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // True once the mailbox answers.
    bool ready() {
        return pid_ > 0 && WaitFor([&] { return running() && ReadPresenterResult().has_value(); });
    }
    bool running() { return pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == 0; }
    bool waitForEnd() {
        if (pid_ <= 0) return true;
        const bool ended = WaitFor([&] { return waitpid(pid_, &status_, WNOHANG) == pid_; }, 30s);
        if (ended) pid_ = 0;
        return ended;
    }
    int exitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_); }
    void killHard() {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        pid_ = 0;
    }
    void signal(int sig) { kill(pid_, sig); }
    std::string out() const { return ReadFile(dir_ + "/out"); }
    std::string err() const { return ReadFile(dir_ + "/err"); }

private:
    std::string dir_;
    pid_t pid_ = -1;
    int status_ = 0;
};

// Sends and expects an acknowledgement.
void Acknowledged(const std::string& text) {
    std::string reply;
    ASSERT_EQ(SendPresenterCommand(text, reply), kSendDone) << text;
    EXPECT_EQ(reply, "OK") << text;
}

// Plays until the position text says the last step was shown.
::testing::AssertionResult PlayToTheEnd(long steps) {
    std::string reply;
    if (SendPresenterCommand("play", reply) != kSendDone) return ::testing::AssertionFailure() << "play not sent";
    long last = -1;
    const bool done = WaitFor([&] {
        auto r = ReadPresenterResult();
        if (r && r->step) last = *r->step;
        return r && r->step == steps - 1 && r->stepCount == steps;
    });
    if (!done) return ::testing::AssertionFailure() << "the position stopped at " << last;
    return ::testing::AssertionSuccess();
}

std::vector<int> CellFrames(const std::string& picture, int cols, int rows, int width, int height) {
    const cv::Mat image = cv::imread(picture);
    std::vector<int> frames;
    if (image.empty()) return frames;
    const TableLayout layout = ComputeLayout(cols, rows, width, height, 0);
    for (int k = 0; k < layout.cellCount(); ++k) {
        const CellRect r = layout.cell(k);
        // The lower half, clear of a time drawn in the top-left corner.
        frames.push_back(DecodeRegion(image, cv::Rect(r.x, r.y + r.h / 2, r.w, r.h - r.h / 2)));
    }
    return frames;
}

// Saves the shown table into `picture` once it shows `frames`, and says what it showed
// otherwise. At the last step the position is written before the step is read and
// shown, and the "save_image" that follows may cut that step short (the next "play"
// makes it again), so a picture of the step before is taken again after a "play".
::testing::AssertionResult SavedShowing(const std::string& picture, int cols, int rows, int width, int height,
                                        const std::vector<int>& frames) {
    std::vector<int> shown;
    for (int attempt = 0; attempt < 40; ++attempt) {
        std::string reply;
        const int code = SendPresenterCommand("save_image " + picture, reply);
        if (code != kSendDone || reply != "OK")
            return ::testing::AssertionFailure() << "save_image not acknowledged (code " << code << ", reply \""
                                                 << reply << "\", attempt " << attempt << ")";
        shown = CellFrames(picture, cols, rows, width, height);
        if (shown == frames) return ::testing::AssertionSuccess();
        SendPresenterCommand("play", reply);
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 50 * attempt));
    }
    ::testing::AssertionResult failure = ::testing::AssertionFailure() << "cells show";
    for (int f : shown) failure << ' ' << f;
    return failure;
}

class GridPresenterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        video_ = new std::string(NewTempDir() + "/coded video.mkv");
        WriteCodedVideo(*video_, {.frames = 260, .width = 32, .height = 24});
    }
    void SetUp() override { out_ = NewTempDir(); }

    // Frames 0 to `end` on a 2 x 2 table of 64 x 48 (end 199: 50 steps). The result
    // block keeps the last table's position until the new one steps, so tests that
    // open twice give each table its own step count.
    static std::string Open(int end, int blocks, int speed, const std::string& tail) {
        return "open 0 " + std::to_string(end) + " 2 2 64 48 " + std::to_string(blocks) + " 0 0 0 " +
               std::to_string(speed) + " 0 0 0" + tail;
    }

    static std::string* video_;
    std::string out_;
};

std::string* GridPresenterTest::video_;

}  // namespace

TEST_F(GridPresenterTest, SavedTablesShowThePlannedFrames) {
    Presenter presenter;
    ASSERT_TRUE(presenter.ready()) << presenter.err();
    struct Case {
        int end, blocks, speed;
        const char* start;  // the position sent before play, or nothing
        long steps;
        std::vector<int> frames;  // at the last step
    };
    const Case cases[] = {
        {199, 1, 1, "position 0", 50, {49, 99, 149, 199}},
        {203, 1, 1, nullptr, 51, {50, 101, 152, 203}},       // the first step positions the sources
        {207, 2, 1, "position 0", 52, {129, 155, 181, 207}},  // blocks of 26 steps
        {211, 1, 2, "position 40", 53, {65, 118, 171, 224}},  // two frames a step from the exact target
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "blocks " << c.blocks << ", speed " << c.speed);
        Acknowledged(Open(c.end, c.blocks, c.speed, "\t" + *video_));
        if (c.start) Acknowledged(c.start);
        ASSERT_TRUE(PlayToTheEnd(c.steps));
        const std::string picture = out_ + "/table " + std::to_string(n++) + ".png";
        EXPECT_TRUE(SavedShowing(picture, 2, 2, 64, 48, c.frames));
        EXPECT_NE(presenter.out().find("!OPENED\nsave_image " + picture + "\n"), std::string::npos);
    }
    EXPECT_NE(presenter.out().find("BLOCKS=2 \n ROTATE=0 \n hmirror=0 \n vmirror=0 \n Speed=1 \n BORDER=0 \n"
                                   " BORDER_COLOR=0 \n PAUSE=0 \nVideoName=" + *video_ + "\n"),
              std::string::npos)
        << presenter.out();

    std::string reply;
    EXPECT_EQ(SendPresenterCommand("exit", reply), kSendDone);
    ASSERT_TRUE(presenter.waitForEnd());
    EXPECT_EQ(presenter.exitCode(), 0);
    EXPECT_TRUE(fs::is_empty(std::getenv("QUILTOR_IPC_DIR"))) << "the mailbox is removed at the end";
}

// 260 frames over 3 cells: parts of 87, 87 and 86 frames, 87 steps. The last cell's
// shorter part ends on the video's last frame, which it holds at the last step instead
// of turning black; at two frames a step the cells run on into the next part, and
// those that reach the video's end hold its last frame too.
TEST_F(GridPresenterTest, CellsAtTheEndOfTheRangeHoldItsLastFrame) {
    const struct {
        int speed;
        std::vector<int> frames;  // at the last step
    } cases[] = {{1, {86, 173, 259}}, {2, {173, 259, 259}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "speed " << c.speed);
        // A presenter each: the result block keeps a table's last position.
        Presenter presenter;
        ASSERT_TRUE(presenter.ready()) << presenter.err();
        Acknowledged("open 0 259 3 1 96 24 1 0 0 0 " + std::to_string(c.speed) + " 0 0 0\t" + *video_);
        Acknowledged("position 0");
        ASSERT_TRUE(PlayToTheEnd(87));
        EXPECT_TRUE(SavedShowing(out_ + "/end " + std::to_string(c.speed) + ".png", 3, 1, 96, 24, c.frames));
    }
}

// "save_image" puts a picture in place only once it is written whole: a write that
// fails (on a file size limit, which holds for root too, or for an extension no
// picture format has) leaves the older file as it was, and the table's own video is
// never written over.
TEST_F(GridPresenterTest, AFailedSaveKeepsTheOlderPicture) {
    Presenter presenter("trap '' XFSZ; ulimit -f 64");  // 32 KiB a file; the picture needs 900
    ASSERT_TRUE(presenter.ready()) << presenter.err();
    Acknowledged("open 0 199 2 2 640 480 1 0 0 0 1 0 0 0\t" + *video_);
    for (const std::string name : {"table.bmp", "table.xyz"}) {
        const std::string picture = out_ + "/" + name;
        std::ofstream(picture) << "the older picture";
        Acknowledged("save_image " + picture);
        EXPECT_EQ(ReadFile(picture), "the older picture") << name;
        EXPECT_EQ(presenter.out().find("save_image " + picture + "\n"), std::string::npos) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 2) << "nothing left beside them";
    const auto videoSize = fs::file_size(*video_);
    Acknowledged("save_image " + *video_);
    EXPECT_EQ(fs::file_size(*video_), videoSize);
    const std::string err = presenter.err();
    EXPECT_NE(err.find("GridPresenter: cannot write " + out_ + "/table.bmp: File too large\n"), std::string::npos) << err;
    EXPECT_NE(err.find("no picture format has the extension .xyz"), std::string::npos) << err;
    EXPECT_NE(err.find("is the input video " + *video_ + " itself; it is left untouched"), std::string::npos) << err;
}

TEST_F(GridPresenterTest, CommandEdgeCases) {
    Presenter presenter;
    ASSERT_TRUE(presenter.ready()) << presenter.err();
    std::string reply;

    // save_image before any open: acknowledged, no file.
    const std::string early = out_ + "/early.png";
    Acknowledged("save_image " + early);
    EXPECT_FALSE(fs::exists(early));
    EXPECT_EQ(presenter.out(), "!OPENED\n");

    // play with nothing open returns at once and steps nothing.
    EXPECT_EQ(SendPresenterCommand("play", reply), kSendDone);
    Acknowledged("pause");
    std::this_thread::sleep_for(2s);  // the presenter polls its own OK
    Acknowledged("pause");
    EXPECT_FALSE(ReadPresenterResult()->step);

    // Texts that only begin with an exact keyword match nothing.
    const SendTiming shortWait{100ms, 100ms, 15};
    for (const char* text : {"playx", "exit now", "pause "}) {
        EXPECT_EQ(SendPresenterCommand(text, reply, shortWait), kSendNoAnswer) << text;
        Acknowledged("pause");  // still alive
    }

    // A table beyond the limits: acknowledged, refused with the reason, nothing to save.
    Acknowledged("open 0 199 16 15 1280 720 1 0 0 0 1 0 0 0\t" + *video_);
    EXPECT_TRUE(WaitFor([&] { return presenter.err().find("240 cells") != std::string::npos; })) << presenter.err();
    const std::string refused = out_ + "/refused.png";
    Acknowledged("save_image " + refused);
    EXPECT_FALSE(fs::exists(refused));

    // "position" without a number sets the counter to 0: two frames a step from 0
    // end on frame 99 of cell 0, from 49 it would be frame 50.
    Acknowledged(Open(199, 1, 2, "\t" + *video_));
    Acknowledged("position 49");
    Acknowledged("position abc");
    ASSERT_TRUE(PlayToTheEnd(50));
    EXPECT_TRUE(SavedShowing(out_ + "/zero.png", 2, 2, 64, 48, (std::vector<int>{99, 149, 199, 249})));

    // "open" without a TAB keeps the path.
    Acknowledged(Open(203, 1, 1, ""));
    EXPECT_TRUE(WaitFor([&] {
        const std::string out = presenter.out();
        return out.rfind("VideoName=" + *video_ + "\n") > out.rfind("Speed=1");
    })) << presenter.out();
    ASSERT_TRUE(PlayToTheEnd(51));
    EXPECT_TRUE(SavedShowing(out_ + "/kept.png", 2, 2, 64, 48, (std::vector<int>{50, 101, 152, 203})));

    // A video that does not open plays black cells to the end.
    Acknowledged(Open(207, 1, 1, "\t" + out_ + "/missing.mkv"));
    ASSERT_TRUE(PlayToTheEnd(52));
    EXPECT_TRUE(SavedShowing(out_ + "/missing.png", 2, 2, 64, 48, (std::vector<int>{-1, -1, -1, -1})));

    // After close nothing is saved, and the last position text stays.
    Acknowledged("close");
    Acknowledged("save_image " + out_ + "/closed.png");
    EXPECT_FALSE(fs::exists(out_ + "/closed.png"));
    EXPECT_EQ(ReadPresenterResult()->step, 51);
}

// With the fifteenth number 1 each cell carries its frame's time in its top-left
// corner, drawn as the other table programs draw it; 0 or no fifteenth number: none.
TEST_F(GridPresenterTest, TheFifteenthNumberStampsEachCellWithItsTime) {
    Presenter presenter;
    ASSERT_TRUE(presenter.ready()) << presenter.err();
    // Cells of 160 x 120, so the text is drawn at its usual size.
    const auto open = [&](int end, const std::string& fifteenth) {
        return "open 0 " + std::to_string(end) + " 2 2 320 240 1 0 0 0 1 0 0 0" + fifteenth + "\t" + *video_;
    };
    const TableLayout layout = ComputeLayout(2, 2, 320, 240, 0);
    // Tables in turn with different step counts (the result block keeps the last one's).
    const auto playAndSave = [&](const std::string& openLine, long steps, const std::string& name,
                                 const std::vector<int>& frames) {
        Acknowledged(openLine);
        Acknowledged("position 0");
        EXPECT_TRUE(PlayToTheEnd(steps));
        EXPECT_TRUE(SavedShowing(out_ + "/" + name, 2, 2, 320, 240, frames));
        return cv::imread(out_ + "/" + name);
    };
    // A corner in one colour: the cells of the coded video are solid.
    const auto plainCorners = [&](const cv::Mat& picture) {
        for (int k = 0; k < layout.cellCount(); ++k) {
            const CellRect r = layout.cell(k);
            const cv::Mat corner = picture(cv::Rect(r.x, r.y, r.w / 2, r.h / 3));
            cv::Mat one(corner.size(), corner.type(), cv::Scalar(corner.at<cv::Vec3b>(0, 0)));
            if (cv::norm(corner, one, cv::NORM_INF) > 0) return false;
        }
        return true;
    };

    const cv::Mat plain = playAndSave(open(199, ""), 50, "plain.png", {49, 99, 149, 199});
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(plainCorners(plain)) << "fourteen numbers: no time";

    const cv::Mat zero = playAndSave(open(203, " 0"), 51, "zero.png", {50, 101, 152, 203});
    EXPECT_TRUE(plainCorners(zero)) << "fifteenth number 0: no time";

    const cv::Mat stamped = playAndSave(open(199, " 1"), 50, "stamped.png", {49, 99, 149, 199});
    ASSERT_EQ(stamped.size(), plain.size());
    EXPECT_FALSE(plainCorners(stamped));
    // The same table as the plain one with each cell's time drawn by the compositor.
    std::unique_ptr<VideoSource> source = MakeVideoSource();
    ASSERT_TRUE(source->open(*video_));
    cv::Mat expected = plain.clone();
    const int frames[] = {49, 99, 149, 199};
    for (int k = 0; k < layout.cellCount(); ++k) DrawCellTime(expected, layout.cell(k), CellTimeText(*source, frames[k]));
    EXPECT_EQ(CellTimeText(*source, 199), "0:00:07");
    EXPECT_EQ(cv::norm(stamped, expected, cv::NORM_INF), 0) << "the times of frames 49, 99, 149 and 199";
}

TEST_F(GridPresenterTest, SecondPresenterIsRefused) {
    Presenter first;
    ASSERT_TRUE(first.ready()) << first.err();
    const ProcessResult second = RunProcess({ProgramPath("GridPresenter")});
    EXPECT_EQ(second.exitCode, 255) << "exit code -1";
    EXPECT_EQ(second.out, "Another copy run!\n");
    Acknowledged("pause");
    EXPECT_TRUE(first.running());
}

TEST_F(GridPresenterTest, PausedMidwayTheSavedTableIsTheLastShownStep) {
    Presenter presenter;
    ASSERT_TRUE(presenter.ready()) << presenter.err();
    Acknowledged(Open(199, 1, 1, "\t" + *video_));
    Acknowledged("position 0");
    std::string reply;
    ASSERT_EQ(SendPresenterCommand("play", reply), kSendDone);
    ASSERT_TRUE(WaitFor([] {
        const auto r = ReadPresenterResult();
        return r && r->step >= 10;
    }));
    Acknowledged("pause");
    const long shown = *ReadPresenterResult()->step;  // the step is written before it is shown
    Acknowledged("save_image " + out_ + "/paused.png");
    const int p = static_cast<int>(shown);
    EXPECT_EQ(CellFrames(out_ + "/paused.png", 2, 2, 64, 48), (std::vector<int>{p, 50 + p, 100 + p, 150 + p}));
    // Played on, every step follows on from there.
    ASSERT_TRUE(PlayToTheEnd(50));
    EXPECT_TRUE(SavedShowing(out_ + "/end.png", 2, 2, 64, 48, (std::vector<int>{49, 99, 149, 199})));
}

// Commands that stop the play between steps, or cut a step short, leave the steps
// composed ahead unseen: play goes on from the step after the last one shown. The
// frames are large, so that a step takes long enough to be cut short.
TEST_F(GridPresenterTest, CommandsDuringPlayKeepEveryStepInItsPlace) {
    const std::string large = NewTempDir() + "/large.mkv";
    WriteCodedVideo(large, {.frames = 400, .width = 960, .height = 720});
    Presenter presenter;
    ASSERT_TRUE(presenter.ready()) << presenter.err();
    Acknowledged(Open(399, 1, 1, "\t" + large));  // 100 steps
    Acknowledged("position 0");
    std::string reply;
    int last = -1;
    for (int n = 0; n < 12 && last < 80; ++n) {
        ASSERT_EQ(SendPresenterCommand("play", reply), kSendDone);
        ASSERT_TRUE(WaitFor([&] {
            const auto r = ReadPresenterResult();
            return r && r->step && *r->step > last + 2;
        }));
        const std::string picture = out_ + "/during " + std::to_string(n) + ".png";
        Acknowledged("save_image " + picture);
        const std::vector<int> frames = CellFrames(picture, 2, 2, 64, 48);
        ASSERT_EQ(frames.size(), 4u);
        const int p = frames[0];
        EXPECT_EQ(frames, (std::vector<int>{p, 100 + p, 200 + p, 300 + p})) << "save " << n;
        EXPECT_GE(p, last) << "save " << n;
        last = p;
    }
    ASSERT_TRUE(PlayToTheEnd(100));
    EXPECT_TRUE(SavedShowing(out_ + "/end.png", 2, 2, 64, 48, (std::vector<int>{99, 199, 299, 399})));
}

// At a pace of 4 the presenter steps on its own clock (here 4 x 10 fps: 40 steps a
// second); the steps it shows still come in order, each where the plan puts it.
TEST_F(GridPresenterTest, APacedTableShowsItsStepsInOrder) {
    const std::string slow = NewTempDir() + "/ten fps.mkv";
    WriteCodedVideo(slow, {.frames = 400, .width = 32, .height = 24, .fps = 10});
    Presenter presenter;
    ASSERT_TRUE(presenter.ready()) << presenter.err();
    Acknowledged(Open(399, 1, 1, " 0 4\t" + slow));  // 100 steps, the sixteenth number 4
    Acknowledged("position 0");
    std::string reply;
    ASSERT_EQ(SendPresenterCommand("play", reply), kSendDone);
    std::vector<long> positions;
    const auto look = [&] {
        const auto r = ReadPresenterResult();
        if (r && r->step && (positions.empty() || *r->step != positions.back())) positions.push_back(*r->step);
        return r && r->step ? *r->step : -1L;
    };
    // Three looks at the table on its way, each paused where the table stands then.
    int last = -1;
    for (int n = 1; n <= 3 && last < 98; ++n) {
        ASSERT_TRUE(WaitFor([&] { return look() >= 25 * n; })) << "stopped at " << look();
        Acknowledged("pause");
        const std::string picture = out_ + "/paced " + std::to_string(n) + ".png";
        Acknowledged("save_image " + picture);
        const std::vector<int> frames = CellFrames(picture, 2, 2, 64, 48);
        ASSERT_EQ(frames.size(), 4u) << picture;
        const int p = frames[0];
        EXPECT_EQ(frames, (std::vector<int>{p, 100 + p, 200 + p, 300 + p})) << picture;
        EXPECT_GE(p, last) << picture << " shows no earlier step";
        last = p;
        // A pace changed mid-table is answered like any command; the table plays on at it.
        if (n == 2) Acknowledged("pace 16");
        ASSERT_EQ(SendPresenterCommand("play", reply), kSendDone);
    }
    ASSERT_TRUE(WaitFor([&] { return look() == 99; })) << "stopped at " << look();
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << "the position never goes back";
    EXPECT_TRUE(SavedShowing(out_ + "/paced end.png", 2, 2, 64, 48, (std::vector<int>{99, 199, 299, 399})));
}

TEST_F(GridPresenterTest, HugeStepsAndLongPausesLeaveTheMailboxAnswering) {
    Presenter presenter;
    ASSERT_TRUE(presenter.ready()) << presenter.err();
    const auto open = [&](int end, int speed, int pause) {
        return "open 0 " + std::to_string(end) + " 2 2 64 48 1 0 0 0 " + std::to_string(speed) + " 0 0 " +
               std::to_string(pause) + "\t" + *video_;
    };
    // Steps longer than a cell's stretch of 5 frames show the frames the plan gives.
    Acknowledged(open(19, 100, 0));
    Acknowledged("position 3");
    ASSERT_TRUE(PlayToTheEnd(5));
    EXPECT_TRUE(SavedShowing(out_ + "/far.png", 2, 2, 64, 48, (std::vector<int>{202, 207, 212, 217})));

    // The largest step runs every cell past the video at once: each holds its last frame.
    Acknowledged(open(23, 2147483647, 0));
    Acknowledged("position 0");
    ASSERT_TRUE(PlayToTheEnd(6));
    EXPECT_TRUE(SavedShowing(out_ + "/past.png", 2, 2, 64, 48, (std::vector<int>{259, 259, 259, 259})));
    std::string reply;
    EXPECT_EQ(SendPresenterCommand("play", reply), kSendDone);
    Acknowledged("position 1");  // answered while the huge steps play

    // A ten-minute pause after each step: commands still act at once.
    Acknowledged(open(27, 1, 600000));
    Acknowledged("position 0");
    EXPECT_EQ(SendPresenterCommand("play", reply), kSendDone);
    const auto at = [](long step) {
        const auto r = ReadPresenterResult();
        return r && r->step == step && r->stepCount == 7;
    };
    EXPECT_TRUE(WaitFor([&] { return at(0); }));
    Acknowledged("position 5");
    // A refused "open" keeps the last table and its pause, and takes none of its own.
    Acknowledged("open 0 27 2 2 64 48 0 0 0 0 1 0 0 2147483647\t" + *video_);
    EXPECT_TRUE(WaitFor([&] { return presenter.err().find("blocks=0") != std::string::npos; })) << presenter.err();
    EXPECT_EQ(SendPresenterCommand("play", reply), kSendDone);
    EXPECT_TRUE(WaitFor([&] { return at(5); }));
    EXPECT_EQ(SendPresenterCommand("exit", reply), kSendDone);
    ASSERT_TRUE(presenter.waitForEnd()) << "exit waited out the pause";
    EXPECT_EQ(presenter.exitCode(), 0);
}

TEST_F(GridPresenterTest, ASendEndsWhenThePresenterDiesWhileItWaits) {
    Presenter presenter;
    ASSERT_TRUE(presenter.ready()) << presenter.err();
    std::thread killer([&] {
        std::this_thread::sleep_for(500ms);
        presenter.killHard();
    });
    // "pauses" is never acknowledged: only the presenter's end can cut the 10-s wait.
    const auto start = std::chrono::steady_clock::now();
    std::string reply;
    EXPECT_EQ(SendPresenterCommand("pauses", reply), kSendNoPresenter);
    const auto waited = std::chrono::steady_clock::now() - start;
    killer.join();
    EXPECT_LT(waited, 5s) << "the send waited as if the presenter still lived";
}

TEST_F(GridPresenterTest, KilledPresenterIsReplaced) {
    {
        Presenter killed;
        ASSERT_TRUE(killed.ready()) << killed.err();
        killed.killHard();
    }
    EXPECT_FALSE(fs::is_empty(std::getenv("QUILTOR_IPC_DIR"))) << "SIGKILL leaves the files";
    std::string reply;
    EXPECT_EQ(SendPresenterCommand("pause", reply), kSendNoPresenter);
    EXPECT_FALSE(ReadPresenterResult());
    EXPECT_FALSE(InstanceMarker::isHeld("GRID_PRESENTER"));

    Presenter next;
    ASSERT_TRUE(next.ready()) << next.err();
    Acknowledged(Open(199, 1, 1, "\t" + *video_));
    ASSERT_TRUE(PlayToTheEnd(50));
    EXPECT_TRUE(SavedShowing(out_ + "/after.png", 2, 2, 64, 48, (std::vector<int>{49, 99, 149, 199})));
}

TEST_F(GridPresenterTest, TerminatedPresenterRemovesItsMailbox) {
    Presenter presenter;
    ASSERT_TRUE(presenter.ready()) << presenter.err();
    presenter.signal(SIGTERM);
    ASSERT_TRUE(presenter.waitForEnd());
    EXPECT_EQ(presenter.exitCode(), 128 + SIGTERM);
    EXPECT_TRUE(fs::is_empty(std::getenv("QUILTOR_IPC_DIR")));
}

TEST_F(GridPresenterTest, UnsafeFolderStopsThePresenter) {
    const std::string open = out_ + "/shared";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const ScopedEnv ipcDir("QUILTOR_IPC_DIR", open.c_str());
    const ProcessResult r = RunProcess({ProgramPath("GridPresenter")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("refusing the shared-memory folder " + open + ": it is open to group or others"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_empty(open));
}

// A 15 x 15 table of a long-GOP H.264 video: the first step moves every source deep
// into a group of pictures, which takes each cell hundreds of frames of decoding.
TEST_F(GridPresenterTest, ExitSentDuringASlowStepEndsThePresenterAtOnce) {
    const std::string dir = NewTempDir();
    const std::string coded = dir + "/coded.mkv", slow = dir + "/slow.mp4";
    WriteCodedVideo(coded, {.frames = 2000, .width = 160, .height = 120});
    TranscodeToH264(coded, slow, 2000);
    // The result block keeps a table's last position until the next steps, so the
    // table measured first has fewer steps (8) than the one cut short (9).
    const auto open = [&](int end) {
        return "open 0 " + std::to_string(end) + " 15 15 960 720 1 0 0 0 1 0 0 0\t" + slow;
    };
    // Steps after the first are quick: the position text may pass `step` between looks.
    const auto stepBegun = [](long step, long steps) {
        return WaitFor([&] {
            const auto r = ReadPresenterResult();
            return r && r->step >= step && r->stepCount == steps;
        }, 300s);  // a step takes seconds, and far longer on a busy machine
    };

    Presenter presenter;
    ASSERT_TRUE(presenter.ready()) << presenter.err();
    // How long a first step takes here when nothing cuts it short.
    Acknowledged(open(1799));
    std::string reply;
    ASSERT_EQ(SendPresenterCommand("play", reply), kSendDone);
    ASSERT_TRUE(stepBegun(0, 8));
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_TRUE(stepBegun(1, 8));
    const std::chrono::duration<double> step = std::chrono::steady_clock::now() - begun;
    Acknowledged("pause");

    // A first step a little longer, with "exit" sent as soon as it begins.
    Acknowledged(open(1999));
    ASSERT_EQ(SendPresenterCommand("play", reply), kSendDone);
    ASSERT_TRUE(stepBegun(0, 9));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(SendPresenterCommand("exit", reply), kSendDone);
    // The presenter has ended for its senders once its marker is gone, its sources
    // released and its mailbox removed. The process itself may take longer to go: in a
    // checked build the leak scan at exit walks all the heap the decoders ever held.
    ASSERT_TRUE(WaitFor([] { return !InstanceMarker::isHeld(kPresenterMarkerName); }));
    const std::chrono::duration<double> exit = std::chrono::steady_clock::now() - sent;
    ASSERT_TRUE(presenter.waitForEnd());
    EXPECT_EQ(presenter.exitCode(), 0);
    std::printf("first step %.2f s, exit during it %.2f s\n", step.count(), exit.count());
    EXPECT_LT(exit.count(), step.count() / 2) << "the step was not cut short";
}

// PixelPump driven by a client written from the link's contract: command and result
// areas of 2000 bytes, answers "command, one separator, result, NUL", frames as
// rows of blue-green-red bytes in the data area.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "frame_server.h"
#include "read_ahead.h"
#include "common/text.h"
#include "compositor/video_source.h"
#include "frame_video.h"
#include "ipc/instance_marker.h"
#include "ipc/pixel_pump_client.h"
#include "ipc/shared_block.h"
#include "process.h"
#include "pump_protocol.h"

extern char** environ;

using namespace quiltor;
using namespace quiltor::testing;
using namespace std::chrono_literals;
using ipc::PumpCommandName;
using ipc::PumpDataName;
using ipc::PumpMarkName;
using ipc::PumpResultName;

namespace {

// One PixelPump process, ended (and reaped) when the test is done with it.
class PumpProcess {
public:
    explicit PumpProcess(const std::string& tag) {
        const std::string program = ProgramPath("PixelPump");
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(tag.c_str()), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ), 0);
    }
    ~PumpProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status once the process has ended by itself within `limit`, else -1.
    int waitForEnd(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    void killHard() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void signal(int sig) { kill(pid_, sig); }

private:
    pid_t pid_ = -1;
};

// The client's side, as the desktop program's links do it: write the command with its
// NUL, wait, then poll the result area until it begins with the command.
int SendCommand(const std::string& tag, const std::string& command, std::string& result,
                bool waitForAnswer = true) {
    auto area = ipc::SharedBlock::open(PumpCommandName(tag));
    if (!area) return -1;
    {
        auto view = area->map(2000);
        if (!view) return -1;
        std::memcpy(view->data(), command.c_str(), command.size() + 1);
    }
    if (!waitForAnswer) return 0;
    std::this_thread::sleep_for(5ms);
    for (int poll = 0; poll < 1000; ++poll) {  // generous: a loaded test machine
        if (auto answers = ipc::SharedBlock::open(PumpResultName(tag))) {
            if (auto view = answers->map(2000)) {
                std::vector<char> copy(view->data(), view->data() + 2000);
                copy.back() = 0;
                if (std::memcmp(copy.data(), command.data(), command.size()) == 0) {
                    result = copy.data() + command.size() + 1;
                    return 0;
                }
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    return -2;
}

bool WaitUntilRunning(const std::string& tag) {
    for (int i = 0; i < 500; ++i) {
        if (ipc::InstanceMarker::isHeld(PumpMarkName(tag)) && ipc::SharedBlock::open(PumpResultName(tag)))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The frame number the data area holds, read as a client does: width x height x 3 bytes.
int FrameInDataArea(const std::string& tag, int width, int height, bool* rowsWhole = nullptr) {
    auto area = ipc::SharedBlock::open(PumpDataName(tag));
    if (!area) return -3;
    auto view = area->map(static_cast<std::size_t>(width) * height * 3);
    if (!view) return -4;
    const cv::Mat frame(height, width, CV_8UC3, view->data());
    if (rowsWhole) {
        // A marked frame: the white band starts at three quarters of every row.
        *rowsWhole = true;
        for (int r = 0; r < height * 3 / 4; ++r)
            if (frame.at<cv::Vec3b>(r, width - 1) != cv::Vec3b(255, 255, 255)) *rowsWhole = false;
    }
    return DecodeRegion(frame, cv::Rect(0, 0, width / 2, height / 2));
}

class PixelPumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = NewTempDir();
        video_ = dir_ + "/coded video.mkv";
        WriteCodedVideo(video_, {.frames = 60, .width = 64, .height = 48, .look = FrameLook::Marked});
        h264_ = dir_ + "/coded.mp4";
        TranscodeToH264(video_, h264_, 10);
        other_ = dir_ + "/other.mkv";
        WriteCodedVideo(other_, {.frames = 7, .width = 40, .height = 30, .fps = 30000.0 / 1001.0});
        auto source = MakeVideoSource();
        source->open(other_);
        otherDescription_ = "40 30 7 " + FormatDecimal(source->facts().fps);
    }
    std::string dir_, video_, h264_, other_, otherDescription_;
};

}  // namespace

TEST_F(PixelPumpTest, OpensAndReadsFramesByNumber) {
    const std::string tag = "QLMX";
    PumpProcess pump(tag);
    ASSERT_TRUE(WaitUntilRunning(tag));

    for (const std::string& video : {video_, h264_}) {
        std::string result;
        ASSERT_EQ(SendCommand(tag, "open " + video, result), 0);
        int width = 0, height = 0;
        long frames = 0;
        double fps = 0;
        ASSERT_EQ(std::sscanf(result.c_str(), "%d %d %li %lf", &width, &height, &frames, &fps), 4) << result;
        EXPECT_EQ(result, "64 48 60 25");

        // First, sequential, middle, a jump back, last.
        for (int n : {0, 1, 2, 3, 30, 31, 5, 59}) {
            ASSERT_EQ(SendCommand(tag, "read " + std::to_string(n) + " 1", result), 0);
            EXPECT_EQ(result, "") << video << " frame " << n;
            bool rowsWhole = false;
            EXPECT_EQ(FrameInDataArea(tag, width, height, &rowsWhole), n) << video;
            EXPECT_TRUE(rowsWhole) << "rows top to bottom without padding, frame " << n;
        }
        // One past the end, and numbers that are no frame: a failure text.
        for (const char* bad : {"read 60 1", "read -1 1", "read x 1"}) {
            ASSERT_EQ(SendCommand(tag, bad, result), 0);
            EXPECT_NE(result, "") << bad;
        }
    }
}

TEST_F(PixelPumpTest, RepeatedCommandGetsAFreshAnswer) {
    const std::string tag = "QLMX2";
    PumpProcess pump(tag);
    ASSERT_TRUE(WaitUntilRunning(tag));
    std::string result;
    ASSERT_EQ(SendCommand(tag, "open " + video_, result), 0);
    ASSERT_EQ(SendCommand(tag, "read 10 1", result), 0);
    ASSERT_EQ(FrameInDataArea(tag, 64, 48), 10);
    // The same command again after another video was opened: the answer must be new,
    // which it can only be when the pump saw the repeat and read the new video.
    ASSERT_EQ(SendCommand(tag, "open " + other_, result), 0);
    EXPECT_EQ(result, otherDescription_);
    ASSERT_EQ(SendCommand(tag, "read 3 1", result), 0);
    ASSERT_EQ(SendCommand(tag, "open " + video_, result), 0);
    ASSERT_EQ(SendCommand(tag, "read 10 1", result), 0);
    ASSERT_EQ(SendCommand(tag, "read 10 1", result), 0);
    EXPECT_EQ(result, "");
    EXPECT_EQ(FrameInDataArea(tag, 64, 48), 10);
}

TEST_F(PixelPumpTest, AnswerFormatAndFailures) {
    const std::string tag = "FMT";
    PumpProcess pump(tag);
    ASSERT_TRUE(WaitUntilRunning(tag));
    std::string result;
    // Before any open, a read fails.
    ASSERT_EQ(SendCommand(tag, "read 0 1", result), 0);
    EXPECT_NE(result, "");
    // A failed open does not begin with four numbers.
    ASSERT_EQ(SendCommand(tag, "open " + dir_ + "/missing.mp4", result), 0);
    int a = 0, b = 0;
    long c = 0;
    double d = 0;
    EXPECT_LT(std::sscanf(result.c_str(), "%d %d %li %lf", &a, &b, &c, &d), 4) << result;
    ASSERT_EQ(SendCommand(tag, "frobnicate", result), 0);
    EXPECT_NE(result, "");
    // The raw answer: the command, one separator, the result text, a NUL.
    ASSERT_EQ(SendCommand(tag, "open " + other_, result), 0);
    auto area = ipc::SharedBlock::open(PumpResultName(tag));
    ASSERT_TRUE(area);
    auto view = area->map(2000);
    ASSERT_TRUE(view);
    const std::string expected = "open " + other_ + "?" + otherDescription_;
    std::string raw(reinterpret_cast<const char*>(view->data()));
    ASSERT_EQ(raw.size(), expected.size());
    raw[5 + other_.size()] = '?';
    EXPECT_EQ(raw, expected);
    // "timeout 5" is accepted, and the pump goes on answering.
    ASSERT_EQ(SendCommand(tag, "timeout 5", result, false), 0);
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(SendCommand(tag, "read 6 1", result), 0);
    EXPECT_EQ(result, "");
    EXPECT_EQ(FrameInDataArea(tag, 40, 30), 6);
}

TEST_F(PixelPumpTest, ExitEndsTheProcessAndFreesItsNames) {
    const std::string tag = "QLMX";
    PumpProcess pump(tag);
    ASSERT_TRUE(WaitUntilRunning(tag));
    std::string result;
    ASSERT_EQ(SendCommand(tag, "open " + video_, result), 0);
    // A second pump for the same tag is refused while the first runs.
    const ProcessResult second = RunProcess({ProgramPath("PixelPump"), tag});
    EXPECT_NE(second.exitCode, 0);
    EXPECT_NE(second.err.find("PIXEL_PUMP_QLMX"), std::string::npos) << second.err;

    ASSERT_EQ(SendCommand(tag, "exit", result, false), 0);
    EXPECT_EQ(pump.waitForEnd(10s), 0);
    EXPECT_FALSE(ipc::InstanceMarker::isHeld(PumpMarkName(tag)));
    for (const std::string& name : {PumpCommandName(tag), PumpResultName(tag), PumpDataName(tag)})
        EXPECT_FALSE(ipc::SharedBlock::open(name)) << name;
    EXPECT_EQ(SendCommand(tag, "read 0 1", result), -1);
}

TEST_F(PixelPumpTest, KilledPumpLeavesNothingAlive) {
    const std::string tag = "QLMX";
    {
        PumpProcess pump(tag);
        ASSERT_TRUE(WaitUntilRunning(tag));
        std::string result;
        ASSERT_EQ(SendCommand(tag, "open " + video_, result), 0);
        pump.killHard();
    }
    // The system drops a dead process's locks a moment after its parent sees it end.
    for (int i = 0; i < 500 && ipc::SharedBlock::open(PumpCommandName(tag)); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(ipc::InstanceMarker::isHeld(PumpMarkName(tag)));
    std::string result;
    EXPECT_EQ(SendCommand(tag, "read 0 1", result), -1);
    // A new pump takes the names over and works.
    PumpProcess again(tag);
    ASSERT_TRUE(WaitUntilRunning(tag));
    ASSERT_EQ(SendCommand(tag, "open " + video_, result), 0);
    ASSERT_EQ(SendCommand(tag, "read 42 1", result), 0);
    EXPECT_EQ(FrameInDataArea(tag, 64, 48), 42);
}

TEST_F(PixelPumpTest, ASendEndsWhenThePumpDiesWhileItWaits) {
    const std::string tag = "QLMX";
    PumpProcess pump(tag);
    ASSERT_TRUE(WaitUntilRunning(tag));
    pump.signal(SIGSTOP);  // alive but answering nothing
    std::thread killer([&] {
        std::this_thread::sleep_for(500ms);
        pump.killHard();
    });
    const auto start = std::chrono::steady_clock::now();
    std::string result;
    EXPECT_EQ(ipc::SendPixelPumpCommand(tag, "open " + video_, result, ipc::kMainLinkTiming), ipc::kPumpNotRunning);
    const auto waited = std::chrono::steady_clock::now() - start;
    killer.join();
    EXPECT_LT(waited, 5s) << "the send waited as if the pump still lived";
}

TEST_F(PixelPumpTest, LongCommandsAreRefusedNeverAnsweredInPart) {
    const std::string tag = "LONG";
    PumpProcess pump(tag);
    ASSERT_TRUE(WaitUntilRunning(tag));
    // "open" of the same video under paths of any length: extra slashes name it too.
    const auto openOfLength = [&](std::size_t length) {
        const std::string tail = "/other.mkv";
        return "open " + dir_ + std::string(length - 5 - dir_.size() - tail.size(), '/') + tail;
    };
    std::string result;
    ASSERT_EQ(SendCommand(tag, openOfLength(999), result), 0);
    EXPECT_EQ(result, otherDescription_) << "the longest command a client may send is carried out";
    ASSERT_EQ(SendCommand(tag, openOfLength(1000), result), 0);
    EXPECT_EQ(result.rfind("error: ", 0), 0u) << "one byte longer is refused, in words: " << result;

    // Echo and refusal would not fit the result area: no answer at all, never a cut one.
    for (std::size_t length : {1990u, 1999u}) {
        const std::string command = openOfLength(length);
        ASSERT_EQ(SendCommand(tag, command, result, false), 0);
        auto commandArea = ipc::SharedBlock::open(PumpCommandName(tag));
        auto resultArea = ipc::SharedBlock::open(PumpResultName(tag));
        ASSERT_TRUE(commandArea && resultArea);
        auto commandView = commandArea->map(2000);
        auto resultView = resultArea->map(2000);
        ASSERT_TRUE(commandView && resultView);
        // Taken: the pump clears the command's first byte, and the old answer's.
        for (int i = 0; i < 1000 && commandView->data()[0] != 0; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(commandView->data()[0], 0) << length;
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(resultView->data()[0], 0) << "no answer to a command of " << length << " bytes";
        // The pump goes on answering.
        ASSERT_EQ(SendCommand(tag, "open " + other_, result), 0);
        EXPECT_EQ(result, otherDescription_);
    }
}

TEST(PixelPumpProtocol, AnswersAreWholeOrRefusedOrNone) {
    const std::string description = "320 240 500 25";
    struct Case {
        std::size_t commandLength;
        const char* expect;  // "whole", "refused" or "none"
    };
    const Case cases[] = {
        {10, "whole"}, {999, "whole"}, {1000, "refused"}, {1900, "refused"}, {1990, "none"}, {1999, "none"},
    };
    for (const Case& c : cases) {
        const std::string command = "open /" + std::string(c.commandLength - 6, 'v');
        const auto answer = FitPumpAnswer(command, description, 2000);
        const std::string expect = c.expect;
        if (expect == "none") {
            EXPECT_FALSE(answer) << c.commandLength;
            continue;
        }
        ASSERT_TRUE(answer) << c.commandLength;
        EXPECT_LT(answer->size(), 2000u) << "room for the NUL";
        EXPECT_EQ(answer->substr(0, command.size() + 1), command + kPumpAnswerSeparator);
        const std::string text = answer->substr(command.size() + 1);
        if (expect == "whole")
            EXPECT_EQ(text, description) << c.commandLength;
        else
            EXPECT_EQ(text.rfind("error: ", 0), 0u) << c.commandLength << ": " << text;
    }
    // A result that would overflow the area is refused as well, never cut.
    const auto overlong = FitPumpAnswer("read 1 1", std::string(2000, 'r'), 2000);
    ASSERT_TRUE(overlong);
    EXPECT_EQ(overlong->rfind("read 1 1\nerror: ", 0), 0u) << *overlong;
}

TEST(PixelPumpProtocol, Commands) {
    using Kind = PumpCommand::Kind;
    const struct { const char* text; Kind kind; std::int64_t frame; } cases[] = {
        {"open /v/a b.mp4", Kind::Open, 0}, {"read 12 1", Kind::Read, 12}, {"read 7", Kind::Read, 7},
        {"read x 1", Kind::Unknown, 0},     {"read 5 1 junk", Kind::Unknown, 0},
        {"timeout 5", Kind::Timeout, 0},    {"exit", Kind::Exit, 0}, {"exit now", Kind::Unknown, 0},
        {"", Kind::Unknown, 0},
    };
    for (const auto& c : cases) {
        const PumpCommand command = ParsePumpCommand(c.text);
        EXPECT_EQ(command.kind, c.kind) << c.text;
        EXPECT_EQ(command.frame, c.frame) << c.text;
    }
    EXPECT_EQ(ParsePumpCommand("open /v/a b.mp4").path, "/v/a b.mp4");
}

TEST_F(PixelPumpTest, SequentialReadsDoNotSeek) {
    FrameServer server(MakeVideoSource());
    ASSERT_TRUE(server.open(h264_));
    cv::Mat frame;
    for (int n = 0; n < 20; ++n) ASSERT_TRUE(server.read(n, frame));
    EXPECT_EQ(server.seeks(), 0);
    ASSERT_TRUE(server.read(40, frame));
    ASSERT_TRUE(server.read(41, frame));
    ASSERT_TRUE(server.read(3, frame));
    EXPECT_EQ(server.seeks(), 2);
    EXPECT_EQ(DecodeRegion(frame, cv::Rect(0, 0, 32, 24)), 3);
    EXPECT_FALSE(server.read(60, frame));
}

TEST_F(PixelPumpTest, LinkClientWithBothWaitProfiles) {
    // The desktop program's client: "exit" never waits, and with no pump it is -1 at once.
    std::string result;
    EXPECT_EQ(ipc::SendPixelPumpCommand("NONE", "exit", result, ipc::kMainLinkTiming), ipc::kPumpNotRunning);
    EXPECT_EQ(ipc::SendPixelPumpCommand("NONE", "read 1 1", result, ipc::kPlayerLinkTiming), ipc::kPumpNotRunning);
    EXPECT_FALSE(ipc::IsPixelPumpRunning("NONE"));

    const std::string tag = "QLMX2";
    PumpProcess pump(tag);
    ASSERT_TRUE(WaitUntilRunning(tag));
    EXPECT_TRUE(ipc::IsPixelPumpRunning(tag));
    ipc::PumpTiming patient = ipc::kMainLinkTiming;
    patient.firstWait = 5ms;
    ASSERT_EQ(ipc::SendPixelPumpCommand(tag, "open " + video_, result, patient), ipc::kPumpDone);
    EXPECT_EQ(result, "64 48 60 25");
    // "timeout 5" on the player profile returns at once; on the main profile it is answered.
    EXPECT_EQ(ipc::SendPixelPumpCommand(tag, "timeout 5", result, ipc::kPlayerLinkTiming), ipc::kPumpDone);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ipc::SendPixelPumpCommand(tag, "timeout 5", result, patient), ipc::kPumpDone);
    ASSERT_EQ(ipc::SendPixelPumpCommand(tag, "read 17 1", result, patient), ipc::kPumpDone);
    EXPECT_EQ(result, "");
    std::vector<unsigned char> pixels(64 * 48 * 3);
    ASSERT_TRUE(ipc::CopyPixelPumpFrame(tag, pixels.data(), pixels.size()));
    EXPECT_EQ(DecodeRegion(cv::Mat(48, 64, CV_8UC3, pixels.data()), cv::Rect(0, 0, 32, 24)), 17);
    EXPECT_FALSE(ipc::CopyPixelPumpFrame(tag, pixels.data(), pixels.size() + 1)) << "a larger copy than the area";
    // A command with its NUL fits the 1000 bytes the contract allows, or is not sent.
    for (std::size_t length : {1000u, 1999u, 2000u})
        EXPECT_EQ(ipc::SendPixelPumpCommand(tag, std::string(length, 'x'), result, patient), ipc::kPumpUnfit)
            << length;
    ASSERT_EQ(ipc::SendPixelPumpCommand(tag, std::string(999, 'x'), result, patient), ipc::kPumpDone);
    EXPECT_NE(result, "") << "an unknown command of the longest length is answered with a failure";
    // Commands of different lengths, one after another as a player sends them: each
    // is taken whole, never mixed with the tail of a longer one before it.
    for (int round = 0; round < 60; ++round) {
        const std::string read = "read " + std::to_string(round % 60) + " 1";
        ASSERT_EQ(ipc::SendPixelPumpCommand(tag, "open " + video_, result, patient), ipc::kPumpDone) << round;
        ASSERT_EQ(result, "64 48 60 25") << round;
        ASSERT_EQ(ipc::SendPixelPumpCommand(tag, read, result, patient), ipc::kPumpDone) << round;
        ASSERT_EQ(result, "") << round;
    }
    EXPECT_EQ(ipc::SendPixelPumpCommand(tag, "exit", result, patient), ipc::kPumpDone);
    EXPECT_EQ(pump.waitForEnd(10s), 0);
}

TEST_F(PixelPumpTest, ReadAheadGivesTheFrameAskedFor) {
    ReadAhead reader(MakeVideoSource(), 4);
    // Reads before any open fail.
    cv::Mat frame;
    EXPECT_FALSE(reader.read(0, frame));
    for (const std::string& video : {h264_, video_}) {
        ASSERT_TRUE(reader.open(video));
        // Runs, repeats, jumps both ways, the end, and past it.
        const std::vector<std::int64_t> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 30, 31, 32, 2, 3,
                                                 57, 58, 59, 60, 59, 40, 41, 45, 46};
        for (std::int64_t n : order) {
            const bool exists = n < 60;
            ASSERT_EQ(reader.read(n, frame), exists) << video << " frame " << n;
            if (exists) {
                EXPECT_EQ(DecodeRegion(frame, cv::Rect(0, 0, 32, 24)), n) << video;
            }
        }
    }
}

TEST_F(PixelPumpTest, ReadAheadFollowsAFastPlayerWithoutGoingBack) {
    // A player at four times the speed asks for every frame or every second one; on a
    // video of a higher rate, every third or fourth. Each answer is the frame asked for,
    // and none makes the decoder go back to a key frame it had passed.
    const std::vector<std::vector<int>> patterns = {{1}, {1, 2}, {2}, {3, 4}, {4, 3, 3}};
    for (const auto& steps : patterns) {
        ReadAhead reader(MakeVideoSource(), 4);
        ASSERT_TRUE(reader.open(h264_));
        cv::Mat frame;
        std::size_t i = 0;
        for (int n = 0; n < 60; n += steps[i++ % steps.size()]) {
            ASSERT_TRUE(reader.read(n, frame)) << n;
            ASSERT_EQ(DecodeRegion(frame, cv::Rect(0, 0, 32, 24)), n) << "steps of " << steps[0];
        }
        EXPECT_EQ(reader.rewinds(), 0) << "steps of " << steps[0];
        // Back to normal speed after frames were left out: still the frames asked for.
        for (int n : {30, 31, 32, 33, 34, 35}) {
            ASSERT_TRUE(reader.read(n, frame)) << n;
            EXPECT_EQ(DecodeRegion(frame, cv::Rect(0, 0, 32, 24)), n);
        }
    }
}

TEST_F(PixelPumpTest, TimeoutEndsAPumpOnlyWhenItsClientIsGone) {
    // A pump whose starter lives on keeps answering after the idle limit.
    {
        const std::string tag = "LIVE";
        PumpProcess pump(tag);
        ASSERT_TRUE(WaitUntilRunning(tag));
        std::string result;
        ASSERT_EQ(SendCommand(tag, "timeout 1", result), 0);
        std::this_thread::sleep_for(1500ms);
        ASSERT_EQ(SendCommand(tag, "open " + other_, result), 0);
        EXPECT_EQ(result, otherDescription_);
    }
    // A pump whose starter has ended goes once it has been idle that long.
    const std::string tag = "ORPHAN";
    const std::string script = "'" + ProgramPath("PixelPump") + "' " + tag + " & sleep 4";
    std::thread starter([&] { RunProcess({"sh", "-c", script}); });
    ASSERT_TRUE(WaitUntilRunning(tag));
    std::string result;
    ASSERT_EQ(SendCommand(tag, "timeout 1", result), 0);
    starter.join();  // the starting shell has ended
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        ended = !ipc::InstanceMarker::isHeld(PumpMarkName(tag));
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(ended);
}

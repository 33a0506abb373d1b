/*
 * Checks the grid presenter end to end: the range arithmetic that maps steps to source frames,
 * hit-testing of the table layout, the refusal of bad open lines, the key mapping, the pace clock,
 * and the PresenterSession command loop. Session tests drive one loop at a time through FakePort,
 * whose single string plays the command block that the desktop program writes and the presenter
 * answers with "OK", and FakeScreen, which records each call as text. Sleeps and the clock are
 * injected, so time passes only when the session sleeps or a duringShow hook moves it, and
 * duringSleep lets a test write a command in the middle of a wait. SlowTableTest instead runs the
 * loop on a real thread against a screen whose work blocks until it is interrupted or finished, to
 * check that commands are answered while a long step lasts.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "gridpresenter/pace_clock.h"
#include "gridpresenter/presenter_range.h"
#include "gridpresenter/presenter_session.h"
#include "gridpresenter/window_keys.h"

using namespace quiltor;

namespace {

// The command block as the desktop program would leave it, and what came back.
struct FakePort : PresenterPort {
    // The text the session reads through poll and peek; a test writes a command here and reads it
    // back to see whether it was acknowledged.
    std::string block;
    std::vector<std::pair<long, long>> positions;
    std::vector<std::string> clicks;
    // Counts calls to acknowledge, so tests can tell acknowledged commands from those left in
    // place such as play, close and exit.
    int acknowledgements = 0;

    // Both reads return the block unchanged and have no side effect; only acknowledge changes it.
    std::string poll() override { return block; }
    std::string peek() override { return block; }
    void acknowledge() override {
        // The session sees this "OK" on its next poll; the acknowledgement test shows that polling
        // it acts on nothing.
        block = "OK";
        ++acknowledgements;
    }
    void writePosition(long step, long count) override { positions.emplace_back(step, count); }
    void writeClick(long step, long count, double seconds, int code) override {
        // Each click is kept as one space-separated line of step, count, seconds and code;
        // std::to_string prints the seconds with six decimals, as in "75.400000".
        clicks.push_back(std::to_string(step) + " " + std::to_string(count) + " " + std::to_string(seconds) + " " +
                         std::to_string(code));
    }
    void writeKey(ipc::PresenterKey key) override { keys.push_back(key); }
    std::vector<ipc::PresenterKey> keys;
};

struct FakeScreen : PresenterScreen {
    std::vector<std::string> calls;
    // One entry per reposition call, holding the target frame the session asked of every cell,
    // from cell 0 up to cells - 1.
    std::vector<std::vector<double>> repositions;
    std::vector<int> aheads;  // of each showStep
    std::function<void()> duringShow;  // a step that takes time on the test's clock
    // The source rate that open returns; tests set it to 0 for a video without a rate.
    double fps = 25;
    // The result save returns, so a test can make writing a picture fail.
    bool saveWorks = true;
    // Set by open from the table's cell count and bounds the loop in reposition; it is 0 before
    // any open.
    int cells = 0;

    // Only the path is recorded; the layout and the two trailing doubles are ignored.
    double open(const std::string& path, const TableParams& table, const TableLayout&, double, double) override {
        cells = table.cellCount();
        calls.push_back("open " + path);
        return fps;
    }
    bool reposition(const std::function<double(int)>& target) override {
        std::vector<double> frames;
        // Calls the target for every cell index in order, so with 2 x 2 cells of 100 steps in two
        // blocks, position 0 records {0, 50, 100, 150}.
        for (int k = 0; k < cells; ++k) frames.push_back(target(k));
        repositions.push_back(frames);
        calls.push_back("reposition");
        return true;
    }
    // Records the title and how many steps ahead were asked for, then runs duringShow so a test
    // can read the clock at show time or make the step slow by moving it.
    bool showStep(const std::string& title, int ahead) override {
        calls.push_back("show " + title);
        aheads.push_back(ahead);
        if (duringShow) duringShow();
        return true;
    }
    // Fake steps never block, so there is nothing to interrupt.
    void interrupt() override {}
    void clearInterrupt() override {}
    void release() override { calls.push_back("release"); }
    void closeWindow() override { calls.push_back("close"); }
    bool save(const std::string& path) override {
        calls.push_back("save " + path);
        return saveWorks;
    }
    void handleEvents(const std::string&) override {}
    void toggleFullScreen() override { calls.push_back("full screen"); }

    // Counts the recorded calls that equal the text exactly.
    int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
};

class PresenterSessionTest : public ::testing::Test {
protected:
    // print and warn append to out and err; sleepMs records each sleep and moves the fake clock by
    // it; now reads that clock.
    PresenterSession session{port, screen,
                             {.print = [this](std::string_view t) { out += t; },
                              .warn = [this](std::string_view t) { err += t; },
                              .sleepMs = [this](int ms) {
                                  sleeps.push_back(ms);
                                  clock += std::chrono::milliseconds(ms);
                                  // The hook gets the number of sleeps so far, so a test can act
                                  // on, say, the fifth slice of a wait.
                                  if (duringSleep) duringSleep(static_cast<int>(sleeps.size()));
                              },
                              .now = [this] { return clock; }}};

    // Writes `text` into the block and runs one loop.
    bool Send(const std::string& text) {
        // Writes the command and runs a single loop; the result is false once the session has
        // ended, as after exit.
        port.block = text;
        return session.runOnce();
    }

    FakePort port;
    FakeScreen screen;
    std::string out, err;
    std::vector<int> sleeps;
    std::function<void(int sleepsSoFar)> duringSleep;  // what the desktop program does meanwhile
    PaceTime clock{std::chrono::hours(1)};  // moved on by the sleeps and by slow steps
};

// An open line of fourteen numbers, a tab and the video path; the open test shows them read as 0
// to 5999 on 4 x 4 cells of 1280 x 720 with one block, speed 1, border 2 and PAUSE 0, which gives
// 6000 / 16 = 375 steps.
const std::string kExample = "open 0 5999 4 4 1280 720 1 0 0 0 1 2 16777215 0\t/v/clip.mp4";

}  // namespace

TEST(PresenterRangeTest, StepCountTargetsAndClickTimes) {
    struct Case {
        std::int64_t begin, end;
        int cells;
        std::int64_t steps;
    };
    // The frames from begin to end inclusive are shared among the cells and rounded up: 6000
    // frames over 16 cells give 375 steps, 6001 give 376, one frame gives 1, and 3 frames over 4
    // cells still give 1.
    for (const Case& c : {Case{0, 5999, 16, 375}, Case{0, 6000, 16, 376}, Case{100, 100, 4, 1}, Case{0, 2, 4, 1}})
        EXPECT_EQ((PresenterRange{c.begin, c.end, c.cells, 1}.stepCount()), c.steps) << c.begin << ".." << c.end;

    // Four cells of 100 steps in two blocks of 50: at step 49 and 50 cell 0 shows 49, then 200.
    const PresenterRange blocks{10, 409, 4, 2};
    // 400 frames over 4 cells are 100 steps, split into 2 blocks of 50, so step 49 is the last of
    // block 0 and step 50 the first of block 1.
    EXPECT_EQ(blocks.blockIndex(49), 0);
    EXPECT_EQ(blocks.blockIndex(50), 1);
    EXPECT_DOUBLE_EQ(blocks.targetFrame(49, 0), 10 + 49);
    // Within a block, cell c reads the c-th stretch of 50 frames, and block 1 starts 4 x 50 = 200
    // frames on, so at step 50 cell 0 reads 10 + 200 and cell 3 reads 10 + 200 + 150.
    EXPECT_DOUBLE_EQ(blocks.targetFrame(50, 0), 10 + 200);
    EXPECT_DOUBLE_EQ(blocks.targetFrame(50, 3), 10 + 350);
    // The steps after a position that need no move of the sources: to its block's end
    // (blocks of 3.33 steps here), to the table's end, or to the count asked for.
    const PresenterRange thirds{0, 39, 4, 3};
    // 40 frames over 4 cells are 10 steps in 3 blocks, so positions 0 to 3 fall in block 0, 4 to 6
    // in block 1 and 7 to 9 in block 2: from 0 the steps 1 to 3 stay in the block, from 3 none do,
    // from 9 the table ends, and the second number caps the count.
    for (const auto& [position, most, on] : {std::tuple{0, 8, 3}, {3, 8, 0}, {4, 8, 2}, {6, 8, 0}, {7, 8, 2},
                                             {9, 8, 0}, {0, 2, 2}, {4, 0, 0}})
        EXPECT_EQ(thirds.stepsOnInBlock(position, most), on) << position << " " << most;
    // Many blocks of a short range and a far position: the block index still fits an int.
    const PresenterRange fine{0, 3, 4, 1000};
    EXPECT_EQ(fine.blockIndex(2147483647), 1 << 30);
    // The target is a double well past framesEnd 3, so the frame is not clamped to the range.
    EXPECT_GT(fine.targetFrame(2147483647, 3), 1e6);

    const PresenterRange example{0, 5999, 16, 1};
    // Cell 5 at step 10 reads frame 5 x 375 + 10 = 1885, which at 25 frames a second is 75.4
    // seconds.
    EXPECT_DOUBLE_EQ(ClickTime(example, 5, 10, 25), 75.4);
    EXPECT_DOUBLE_EQ(ClickTime(example, 0, 0, 0), 0) << "no rate: no division by zero";
    EXPECT_DOUBLE_EQ(ClickTime(PresenterRange{50, 5999, 16, 1}, 1, 0, 25), (371 + 50) / 25.0);
}

// 260 frames over 3 cells take 87 steps, the last cell's part one frame shorter: no
// cell shows past frame 259 at one frame a step, nor past 259 + 87 at two, where every
// cell runs on over two parts.
TEST(PresenterRangeTest, LastFrameACellMayShow) {
    const PresenterRange range{.framesBegin = 0, .framesEnd = 259, .cells = 3, .blocks = 1};
    ASSERT_EQ(range.stepCount(), 87);
    // At speed s a cell runs on over s parts, so the last frame is 259 + (s - 1) x 87: 346 at
    // speed 2 and 259 + 4 x 87 at speed 5; speeds of 0 or below give the same as speed 1.
    const struct { int speed; double last; } cases[] = {{1, 259}, {2, 346}, {5, 259 + 4 * 87}, {0, 259}, {-3, 259}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(range.lastFrame(c.speed), c.last) << c.speed;
}

TEST(PresenterRangeTest, CellsUnderThePointerAndTablesRefused) {
    // Four columns and rows on 1280 x 720 with 2-pixel borders: (400, 200) falls in the second
    // column and second row, cell 5, while points on a border, the outer edge included, give no
    // cell.
    const TableLayout layout = ComputeLayout(4, 4, 1280, 720, 2);
    EXPECT_EQ(CellAt(layout, 400, 200), 5);
    EXPECT_EQ(CellAt(layout, 2, 2), 0);
    EXPECT_EQ(CellAt(layout, 320, 200), std::nullopt) << "a border";
    EXPECT_EQ(CellAt(layout, 0, 0), std::nullopt);
    EXPECT_EQ(CellAt(layout, 1277, 717), 15);
    EXPECT_EQ(CellAt(layout, 1278, 717), std::nullopt);

    struct Case {
        std::string line;
        std::string reason;  // a piece of the reason; empty: accepted
    };
    // Each line is parsed and checked; the accepted ones bound the limits: 15 x 15 = 225 cells
    // pass and 16 x 15 = 240 fail, and 32768 x 8192 is exactly 268435456 pixels, so it passes
    // where 20000 x 20000 does not.
    const Case cases[] = {
        {"open 0 99 15 15 1280 720 1 0 0 0 1 0 0 0\tv", ""},
        {"open 0 99 16 15 1280 720 1 0 0 0 1 0 0 0\tv", "240 cells"},
        {"open 0 99 0 1 1280 720 1 0 0 0 1 0 0 0\tv", "cols=0"},
        {"open 0 99 1 101 1280 720 1 0 0 0 1 0 0 0\tv", "rows=101"},
        {"open 0 99 2 2 1280 720 1 45 0 0 1 0 0 0\tv", "rotate=45"},
        {"open 0 99 4 4 9 720 1 0 0 0 1 2 0 0\tv", "width=9"},
        {"open 0 99 2 2 1280 720 0 0 0 0 1 0 0 0\tv", "blocks=0"},
        {"open 100 99 2 2 1280 720 1 0 0 0 1 0 0 0\tv", "empty range"},
        {"open 0 99999999999 2 2 1280 720 1 0 0 0 1 0 0 0\tv", "32-bit"},
        {"open 0 99 2 2 60000 60000 1 0 0 0 1 0 0 0\tv", "limit of 32768 pixels on a side"},
        {"open 0 99 2 2 20000 20000 1 0 0 0 1 0 0 0\tv", "limit of 268435456"},
        {"open 0 99 2 2 32768 8192 1 0 0 0 1 0 0 0\tv", ""},
    };
    for (const Case& c : cases) {
        const auto why = WhyOpenIsRefused(ipc::ParseOpenCommand(c.line));
        if (c.reason.empty()) {
            // gtest streams the message only when the check fails, and then why holds a reason, so
            // dereferencing it there is sound.
            EXPECT_FALSE(why) << c.line << ": " << *why;
        } else {
            ASSERT_TRUE(why) << c.line;
            EXPECT_NE(why->find(c.reason), std::string::npos) << *why;
        }
    }
}

// An open is printed parameter by parameter and acknowledged at once; the sources are opened but
// not moved, and the loop then sleeps 50 ms once.
TEST_F(PresenterSessionTest, OpenPrintsTheParametersAndWaitsForPlay) {
    EXPECT_TRUE(Send(kExample));
    EXPECT_EQ(out,
              "framesBegin=0 \n framesEnd=5999 \n COLS=4 \n ROWS=4 \n WIDTH=1280 \n HEIGHT=720 \n BLOCKS=1 \n"
              " ROTATE=0 \n hmirror=0 \n vmirror=0 \n Speed=1 \n BORDER=2 \n BORDER_COLOR=16777215 \n PAUSE=0 \n"
              "VideoName=/v/clip.mp4\n");
    EXPECT_EQ(port.block, "OK");
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"open /v/clip.mp4"})) << "sources are not positioned yet";
    EXPECT_TRUE(port.positions.empty()) << "the result keeps the previous table's text";
    EXPECT_EQ(session.stepCount(), 375);
    EXPECT_EQ(sleeps, (std::vector<int>{50}));
}

TEST_F(PresenterSessionTest, PlayStandsUntilReplacedAndRepositionsOnBlockChanges) {
    // 400 frames over 4 cells make 100 steps in two blocks of 50, with PAUSE 7.
    Send("open 0 399 2 2 64 48 2 0 0 0 1 0 0 7\tv.mkv");  // L = 100, two blocks of 50
    Send("position 0");
    ASSERT_EQ(screen.repositions.size(), 1u);
    EXPECT_EQ(screen.repositions[0], (std::vector<double>{0, 50, 100, 150}));

    sleeps.clear();
    port.block = "play";
    // play is never acknowledged, so the block keeps saying play: 100 loops make steps 0 to 99 and
    // the last 3 find the table finished.
    for (int loop = 0; loop < 103; ++loop) session.runOnce();
    ASSERT_EQ(port.positions.size(), 100u) << "one step per poll, none past the end";
    EXPECT_EQ(port.positions.front(), (std::pair<long, long>{0, 100}));
    EXPECT_EQ(port.positions.back(), (std::pair<long, long>{99, 100}));
    EXPECT_EQ(screen.count("show v.mkv"), 100);
    // Steps composed ahead, up to 8, but never across the block change or past the end.
    std::vector<int> aheads;
    // The steps composed ahead are those left in the current block, at most 8: position 45 gives
    // 4, 49 gives 0, 50 gives 8 and 95 gives 4.
    for (int p = 0; p < 100; ++p) aheads.push_back(std::min(8, (p < 50 ? 49 : 99) - p));
    EXPECT_EQ(screen.aheads, aheads);
    ASSERT_EQ(screen.repositions.size(), 2u) << "position 0 made block 0 current; only block 1 moves them";
    EXPECT_EQ(screen.repositions[1], (std::vector<double>{200, 250, 300, 350}));
    // Only the open and "position 0" were acknowledged.
    EXPECT_EQ(port.acknowledgements, 2) << "play is never acknowledged";
    // PAUSE after every play poll, plus 100 ms once the end is reached.
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 7), 103);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 100), 3);

    // A later position jumps to the exact frame, and play goes on from there.
    Send("position 60");
    EXPECT_EQ(screen.repositions.back(), (std::vector<double>{210, 260, 310, 360}));
    Send("play");
    EXPECT_EQ(port.positions.back(), (std::pair<long, long>{60, 100}));
    // A position that is no number is read as 0, which is block 0, so the sources move back to its
    // start.
    Send("position abc");
    EXPECT_EQ(session.position(), 0) << "no number counts as 0";
    EXPECT_EQ(screen.repositions.back(), (std::vector<double>{0, 50, 100, 150}));
}

TEST_F(PresenterSessionTest, FirstPlayAfterOpenPositionsTheSources) {
    // 8 frames over 2 cells make 4 steps; the first play moves the sources to the starts of the
    // two cells, 10 and 14, and a second play has nothing to move.
    Send("open 10 17 2 1 64 48 1 0 0 0 1 0 0 0\tv");
    Send("play");
    ASSERT_EQ(screen.repositions.size(), 1u);
    EXPECT_EQ(screen.repositions[0], (std::vector<double>{10, 14}));
    Send("play");
    EXPECT_EQ(screen.repositions.size(), 1u);
}

TEST_F(PresenterSessionTest, AcknowledgedCommandsActOnceAndRepeatsAfterOkAreNew) {
    Send("pause");
    EXPECT_EQ(port.acknowledgements, 1);
    // The session polls the "OK" it wrote itself, which is neither acted on nor acknowledged.
    session.runOnce();  // polls its own OK: nothing happens
    EXPECT_EQ(port.acknowledgements, 1);
    // The same text after the OK was seen is a new command.
    Send("pause");
    EXPECT_EQ(port.acknowledgements, 2) << "the second pause after the OK was seen";

    // A repeat written before the presenter polled its OK equals the remembered text.
    Send("close");
    port.block = "close";
    session.runOnce();
    EXPECT_EQ(port.acknowledgements, 3);
    EXPECT_EQ(port.block, "close") << "never acknowledged";

    // Commands match as whole, case-sensitive words: these are neither acted on nor acknowledged,
    // and the loop goes on, so "exit now" does not end it.
    for (const char* text : {"playx", "exit now", "OK", "Pause"}) {
        EXPECT_TRUE(Send(text)) << text;
        EXPECT_EQ(port.block, text) << "no acknowledgement for " << text;
    }
}

TEST_F(PresenterSessionTest, PlayWithoutATableDoesNothing) {
    Send("play");
    Send("play");
    EXPECT_TRUE(port.positions.empty());
    // With no table there is no step, and each play poll sleeps only the 100 ms of a finished
    // table.
    EXPECT_EQ(sleeps, (std::vector<int>{100, 100})) << "PAUSE is 0: only the 100 ms of a finished table";

    Send(kExample);
    Send("play");
    Send("close");
    // close releases the sources and closes the window once each; afterwards play and position
    // make no step, no show and no new move.
    EXPECT_EQ(screen.count("release"), 1);
    EXPECT_EQ(screen.count("close"), 1);
    const auto written = port.positions.size();
    const auto shown = screen.count("show /v/clip.mp4");
    Send("play");
    Send("position 3");
    Send("play");
    EXPECT_EQ(port.positions.size(), written) << "a closed table is not stepped";
    EXPECT_EQ(screen.count("show /v/clip.mp4"), shown);
    EXPECT_TRUE(screen.repositions.size() <= 1u);
}

TEST_F(PresenterSessionTest, SaveImageIsAcknowledgedAlsoWithoutATable) {
    Send("save_image /out/a.png");
    // "!OPENED" is printed for every save_image; without a table nothing is saved, and the command
    // is still acknowledged.
    EXPECT_EQ(out, "!OPENED\n");
    EXPECT_EQ(port.block, "OK");
    EXPECT_EQ(screen.count("save /out/a.png"), 0);

    Send(kExample);
    out.clear();
    Send("save_image /out/b c.png");
    // The whole rest of the line is the path, space included, and it is printed after the save
    // succeeds.
    EXPECT_EQ(out, "!OPENED\nsave_image /out/b c.png\n");
    screen.saveWorks = false;
    out.clear();
    Send("save_image /nowhere/x.png");
    EXPECT_EQ(out, "!OPENED\n") << "a picture that was not written is not reported as written";
    EXPECT_EQ(port.block, "OK");

    // The table's own video, however spelled, is never written over.
    screen.saveWorks = true;
    out.clear();
    // The path is compared as a file with the input video, so "/v/./clip.mp4" is refused as the
    // video itself with a warning, and nothing is saved.
    Send("save_image /v/./clip.mp4");
    EXPECT_EQ(out, "!OPENED\n");
    EXPECT_EQ(err, "GridPresenter: the picture /v/./clip.mp4 is the input video /v/clip.mp4 itself; it is left untouched\n");
    EXPECT_EQ(screen.count("save /v/./clip.mp4"), 0);
    EXPECT_EQ(port.block, "OK");
}

TEST_F(PresenterSessionTest, OpenReplacesTheTableKeepsThePathWithoutTabAndRefusesBadTables) {
    Send(kExample);
    Send("play");
    screen.calls.clear();
    out.clear();
    Send("open 0 99 2 2 640 480 1 0 0 0 1 0 0 0");
    // A new open releases and closes the previous table before opening again; a line without a tab
    // keeps the previous video path.
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"release", "close", "open /v/clip.mp4"}));
    EXPECT_NE(out.find("VideoName=/v/clip.mp4\n"), std::string::npos) << out;
    EXPECT_EQ(session.position(), 0);
    // 100 frames over 4 cells make 25 steps, and the new table starts at position 0.
    EXPECT_EQ(session.stepCount(), 25);

    const std::string longPath = "/" + std::string(980, 'p') + ".mp4";  // as long as the block allows
    Send("open 0 99 2 2 640 480 1 0 0 0 1 0 0 0\t" + longPath);
    EXPECT_TRUE(out.ends_with("VideoName=" + longPath + "\n"));
    EXPECT_EQ(screen.calls.back(), "open " + longPath);
    Send("open 0 99 2 2 640 480 1 0 0 0 1 0 0 0\t/v/clip.mp4");

    screen.calls.clear();
    Send("play");
    // Refused tables change nothing: not the table, nor its path, nor its pause.
    for (const char* refused : {"open 0 99 16 15 1280 720 1 0 0 0 1 0 0 2147483647\t/v/other.mp4",
                                "open 99 0 2 2 640 480 1 0 0 0 1 0 0 2147483647\t/v/other.mp4",
                                "open 0 99 2 2 640 480 0 0 0 0 1 0 0 2147483647\t/v/other.mp4"}) {
        Send(refused);
        EXPECT_EQ(port.block, "OK") << "refused, but acknowledged: " << refused;
        EXPECT_TRUE(session.opened()) << refused;
        EXPECT_EQ(session.pauseMs(), 0) << refused;
        EXPECT_EQ(session.videoName(), "/v/clip.mp4") << refused;
        EXPECT_EQ(session.stepCount(), 25) << refused;
    }
    EXPECT_NE(err.find("240 cells"), std::string::npos) << err;
    // The play sent before the refusals was the first after the last open, so it moved the sources
    // and showed one step; the refusals added no call.
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"reposition", "show /v/clip.mp4"}))
        << "the table stays";
    Send("play");
    // The position is the next step to show: the two plays showed steps 0 and 1.
    EXPECT_EQ(session.position(), 2) << "and plays on where it was";
    Send("close");
    EXPECT_EQ(screen.count("release"), 1);
}

TEST_F(PresenterSessionTest, ALongPauseEndsAsSoonAsTheBlockChanges) {
    // PAUSE 2147483647 ms, the largest int, is accepted as given.
    Send("open 0 99 2 2 64 48 1 0 0 0 1 0 0 2147483647\tv.mkv");
    ASSERT_EQ(session.pauseMs(), 2147483647);
    for (const char* next : {"pause", "position 3", "exit"}) {
        sleeps.clear();
        // On the fifth slice of the pause the desktop program writes the next command.
        duringSleep = [&](int sleepsSoFar) {
            if (sleepsSoFar == 5) port.block = next;
        };
        EXPECT_TRUE(Send("play")) << next;
        ASSERT_EQ(sleeps.size(), 5u) << "the pause ends at the first look after " << next;
        // The pause is slept in slices of at most 20 ms with a look at the block between them, so
        // it ends after the slice in which the command arrived.
        for (int ms : sleeps) EXPECT_LE(ms, 20) << "slept in short slices";
        duringSleep = nullptr;
        // The command waits for the next loop; only exit makes that loop return false.
        EXPECT_EQ(session.runOnce(), std::string(next) != "exit") << next << " acts in the next loop";
        if (std::string(next) == "position 3") {
            EXPECT_EQ(session.position(), 3);
        }
    }
}

TEST_F(PresenterSessionTest, ClicksReportTheSourceTime) {
    Send(kExample);
    Send("position 10");
    // The first argument is the mouse event code; codes 1 and 2 are reported, while 0, 4 and any
    // event on a border are not.
    session.click(1, 400, 200);  // cell 5
    EXPECT_EQ(out.substr(out.find("window=")), "window=5\tx=400\ty=200\tt=75.400000\n");
    ASSERT_EQ(port.clicks.size(), 1u);
    // The click goes to the port as step 10, step count 375, source time 75.4 s and event code 1.
    EXPECT_EQ(port.clicks[0], "10 375 75.400000 1");

    session.click(3, 320, 200);  // a border
    session.click(4, 400, 200);  // a button released
    session.click(0, 400, 200);  // a move
    EXPECT_EQ(port.clicks.size(), 1u);
    session.click(2, 2, 2);
    // Cell 0 at step 10 reads frame 10, which is 0.4 s at 25 frames a second.
    EXPECT_EQ(port.clicks.back(), "10 375 0.400000 2");

    screen.fps = 0;
    // The changed path makes this a new open, now with a source rate of 0 and position 0.
    Send(kExample + "x");
    session.click(1, 400, 200);
    EXPECT_EQ(port.clicks.back(), "0 375 0.000000 1") << "a video without a rate reports 0";
    Send("close");
    session.click(1, 400, 200);
    // After close no click is reported.
    EXPECT_EQ(port.clicks.size(), 3u);
}

TEST(WindowKeysTest, EachKeyOfTheWindowIsReportedOrItsOwn) {
    using K = ipc::PresenterKey;
    struct Case {
        int code;  // as cv::waitKeyEx gives it
        std::optional<K> reported;
        bool fullScreen;
    };
    // The arrow codes 0xff51 to 0xff54 and the keypad codes 0xff96 to 0xff99 both give the four
    // directions; 'f' or 'F' only toggle full screen; -1, which cv::waitKeyEx returns when no key
    // was pressed, Enter, other letters and 0x51, the low byte of 0xff51 alone, give nothing.
    const Case cases[] = {
        {' ', K::Space, false},      {27, K::Escape, false},     {0xff51, K::Left, false},
        {0xff53, K::Right, false},   {0xff52, K::Up, false},     {0xff54, K::Down, false},
        {0xff96, K::Left, false},    {0xff98, K::Right, false},  {0xff97, K::Up, false},
        {0xff99, K::Down, false},    {'f', std::nullopt, true},  {'F', std::nullopt, true},
        {'a', std::nullopt, false},  {13, std::nullopt, false},  {0xff50, std::nullopt, false},
        {-1, std::nullopt, false},   {0x51, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const WindowKey key = WindowKeyOf(c.code);
        EXPECT_EQ(key.reported, c.reported) << "code " << c.code;
        EXPECT_EQ(key.fullScreen, c.fullScreen) << "code " << c.code;
    }
}

TEST_F(PresenterSessionTest, KeysGoToTheDesktopProgramExceptFullScreen) {
    session.key(' ');
    // Before any open there is no window, so keys are dropped.
    EXPECT_TRUE(port.keys.empty()) << "no table, no window: no key";
    Send(kExample);
    Send("play");
    for (int code : {int{' '}, 0xff53, 0xff51, 0xff52, 0xff54, 27, int{'x'}}) session.key(code);
    using K = ipc::PresenterKey;
    // 'x' maps to no key and is not forwarded.
    EXPECT_EQ(port.keys, (std::vector<K>{K::Space, K::Right, K::Left, K::Up, K::Down, K::Escape}));
    EXPECT_EQ(screen.count("full screen"), 0);
    session.key('f');
    session.key('F');
    // Full screen is toggled by the screen itself and never sent to the port.
    EXPECT_EQ(screen.count("full screen"), 2) << "in and out again, by the presenter itself";
    EXPECT_EQ(port.keys.size(), 6u);
    EXPECT_EQ(session.position(), 1) << "a key changes nothing by itself: the desktop program acts on it";
    EXPECT_EQ(port.block, "play");
}

TEST_F(PresenterSessionTest, ExitEndsWithoutAcknowledgement) {
    Send(kExample);
    // exit ends the loop without an answer and releases the sources.
    EXPECT_FALSE(Send("exit"));
    EXPECT_EQ(port.block, "exit");
    EXPECT_EQ(screen.count("release"), 1);
}

namespace {

// One event of a pace script, on a clock counted in milliseconds.
struct PaceEvent {
    enum Kind {
        Due,      // the next step is due in `ms` (0: at once); the clock moves on to it
        Show,     // the due step is shown, taking `ms`
        Advance,  // `ms` pass without a step
        Rate,     // the rate becomes `ms` steps a second
        Restart,  // a pause or a seek
    } kind;
    // Milliseconds for Due, Show and Advance, steps a second for Rate, and unused for Restart.
    double ms = 0;
};

struct PaceCase {
    const char* name;
    std::vector<PaceEvent> events;
};

using P = PaceEvent;

// Converts a duration to a double count of milliseconds, keeping fractions.
double Milliseconds(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

TEST(PaceClockTest, StepsAreDueOnTheClockOfTheirRun) {
    const PaceCase cases[] = {
        {"steady", {{P::Rate, 10}, {P::Due, 0}, {P::Show}, {P::Due, 100}, {P::Show}, {P::Due, 100}, {P::Show, 30},
                    {P::Due, 70}}},
        {"a slow step is made up by the next ones",
         {{P::Rate, 10}, {P::Due, 0}, {P::Show, 250}, {P::Due, 0}, {P::Show}, {P::Due, 0}, {P::Show}, {P::Due, 50},
          {P::Show}, {P::Due, 100}}},
        {"four steps owed are caught up",
         {{P::Rate, 10}, {P::Due, 0}, {P::Show, 450}, {P::Due, 0}, {P::Show}, {P::Due, 0}, {P::Show}, {P::Due, 0},
          {P::Show}, {P::Due, 0}, {P::Show}, {P::Due, 50}}},
        {"a stall starts the run again rather than racing",
         {{P::Rate, 10}, {P::Due, 0}, {P::Show}, {P::Due, 100}, {P::Show, 600}, {P::Due, 0}, {P::Show, 20},
          {P::Due, 80}}},
        {"a faster pace mid-table: due one new interval after the last step",
         {{P::Rate, 10}, {P::Due, 0}, {P::Show}, {P::Advance, 30}, {P::Rate, 20}, {P::Due, 20}, {P::Show},
          {P::Due, 50}}},
        {"a slower pace mid-table",
         {{P::Rate, 20}, {P::Due, 0}, {P::Show}, {P::Due, 50}, {P::Show}, {P::Rate, 5}, {P::Due, 200}, {P::Show},
          {P::Due, 200}}},
        {"a pace set before the first step", {{P::Rate, 10}, {P::Rate, 40}, {P::Due, 0}, {P::Show}, {P::Due, 25}}},
        {"the same pace again changes nothing",
         {{P::Rate, 10}, {P::Due, 0}, {P::Show}, {P::Advance, 30}, {P::Rate, 10}, {P::Due, 70}}},
        {"pause and resume: the first step after it at once",
         {{P::Rate, 10}, {P::Due, 0}, {P::Show}, {P::Advance, 40}, {P::Restart}, {P::Advance, 5000}, {P::Due, 0},
          {P::Show}, {P::Due, 100}}},
        {"a seek before the next step is due: at once, and counted from there",
         {{P::Rate, 10}, {P::Due, 0}, {P::Show}, {P::Advance, 10}, {P::Restart}, {P::Due, 0}, {P::Show, 5},
          {P::Due, 95}}},
        {"no pace: every step at once", {{P::Rate, 0}, {P::Due, 0}, {P::Show}, {P::Due, 0}, {P::Show, 500}, {P::Due, 0}}},
        {"a pace after none starts a run",
         {{P::Due, 0}, {P::Show}, {P::Rate, 10}, {P::Due, 0}, {P::Show}, {P::Due, 100}}},
        {"no pace mid-table", {{P::Rate, 10}, {P::Due, 0}, {P::Show}, {P::Rate, 0}, {P::Due, 0}, {P::Show}, {P::Due, 0}}},
        {"a rate that is no number is no pace", {{P::Rate, std::nan("")}, {P::Due, 0}, {P::Show}, {P::Due, 0}}},
    };
    for (const PaceCase& c : cases) {
        // Each case gets a fresh clock at the same start, so the expected waits hold for every
        // case.
        PaceTime now{std::chrono::hours(1)};
        PaceClock clock([&] { return now; });
        const auto pass = [&](double ms) {
            // The milliseconds are cast down to the clock's own tick before the clock moves.
            now += std::chrono::duration_cast<PaceTime::duration>(std::chrono::duration<double, std::milli>(ms));
        };
        int n = 0;
        for (const PaceEvent& e : c.events) {
            ++n;
            switch (e.kind) {
                // Moves the clock by exactly the wait reported, so a Show that follows is due at
                // once.
                case P::Due: {
                    const double due = Milliseconds(clock.untilDue());
                    EXPECT_NEAR(due, e.ms, 1e-3) << c.name << ", event " << n;
                    pass(due);
                    break;
                }
                case P::Show:
                    // stepped is called after the show's own time has passed, as the session's
                    // step does.
                    EXPECT_EQ(clock.untilDue().count(), 0) << c.name << ", event " << n << ": shown when due";
                    pass(e.ms);
                    clock.stepped();
                    break;
                case P::Advance: pass(e.ms); break;
                case P::Rate: clock.setRate(e.ms); break;
                case P::Restart: clock.restart(); break;
            }
        }
    }
}

TEST(PaceClockTest, ManyStepsDoNotDrift) {
    PaceTime now{};
    PaceClock clock([&] { return now; });
    // 3 steps a second is an interval of 333.33 ms, which no whole number of ticks gives.
    clock.setRate(3);  // an interval of a third of a second, not a whole number of ticks
    const PaceTime start = now;
    for (int step = 0; step < 3000; ++step) {
        now += clock.untilDue();
        clock.stepped();
    }
    now += clock.untilDue();
    // After 3000 waits the clock is at 1000 s within 1 µs, so the due times are not the sum of
    // rounded intervals.
    EXPECT_NEAR(std::chrono::duration<double>(now - start).count(), 1000.0, 1e-6) << "step 3000 is due at 1000 s";
}

namespace {

// Frames 0 to 399 on 2 x 2 cells (100 steps) with a given pause and pace.
std::string PacedOpen(int pause, int pace, int speed = 1) {
    // Sixteen numbers: speed is the eleventh, PAUSE the fourteenth and the pace the sixteenth,
    // with 400 frames over 2 x 2 cells giving 100 steps.
    return "open 0 399 2 2 64 48 1 0 0 0 " + std::to_string(speed) + " 0 0 " + std::to_string(pause) + " 0 " +
           std::to_string(pace) + "\tv.mkv";
}

}  // namespace

TEST_F(PresenterSessionTest, APacedTableStepsOnTheClockAndMakesUpASlowStep) {
    Send(PacedOpen(0, 4));
    EXPECT_EQ(session.pace(), 4);
    // With pace 4 the steps are 10 ms apart.
    EXPECT_DOUBLE_EQ(session.stepRate(), 100) << "4 x 25 fps / 1 frame a step";
    std::vector<double> shownAt;
    const PaceTime start = clock;
    screen.duringShow = [&] {
        shownAt.push_back(std::chrono::duration<double, std::milli>(clock - start).count());
        // The fourth step, shown at 30 ms, lasts 35 ms, so the clock stands at 65 when steps 4 to
        // 6, due at 40, 50 and 60, are asked for.
        if (shownAt.size() == 4) clock += std::chrono::milliseconds(35);  // one slow step
    };
    port.block = "play";
    for (int loop = 0; loop < 9; ++loop) session.runOnce();
    EXPECT_EQ(shownAt, (std::vector<double>{0, 10, 20, 30, 65, 65, 65, 70, 80})) << "steps 4 to 6 made up at once, then on the clock again";
    EXPECT_EQ(port.positions.back(), (std::pair<long, long>{8, 100}));
}

TEST_F(PresenterSessionTest, ThePaceSetsTheRateWithTheSourceRateAndTheStep) {
    struct Case {
        std::string open;
        double fps;
        double rate;
    };
    // The step rate is pace x source rate / frames a step: 32 x 25 / 5 = 160 and 1 x 25 = 25; a
    // pace of 2000 at 10 fps gives 10000, as a pace held at 1000 would; pace 0 or below, or lines
    // without a pace, give 0.
    const Case cases[] = {
        {PacedOpen(0, 1), 25, 25},
        {PacedOpen(0, 32, 5), 25, 160},
        {PacedOpen(0, 4), 0, 0},  // a video without a rate steps as fast as it can
        {PacedOpen(0, 0), 25, 0},
        {PacedOpen(0, -5), 25, 0},
        {PacedOpen(0, 2000), 10, 10000},
        {kExample, 25, 0},                                                  // fourteen numbers
        {"open 0 5999 4 4 1280 720 1 0 0 0 1 2 16777215 0 1\t/v/clip.mp4", 25, 0},  // fifteen
    };
    for (const Case& c : cases) {
        screen.fps = c.fps;
        Send(c.open);
        EXPECT_TRUE(session.opened()) << c.open;
        EXPECT_DOUBLE_EQ(session.stepRate(), c.rate) << c.open << " at " << c.fps << " fps";
    }
}

TEST_F(PresenterSessionTest, OlderOpenLinesStepAsFastAsTheyCanWithTheirPause) {
    for (const std::string& open :
         std::vector<std::string>{kExample, "open 0 5999 4 4 1280 720 1 0 0 0 1 2 16777215 0 1\t/v/clip.mp4"}) {
        Send(open);
        sleeps.clear();
        port.block = "play";
        for (int loop = 0; loop < 5; ++loop) session.runOnce();
        // Rate 0 and PAUSE 0: each step follows the last with no sleep at all.
        EXPECT_TRUE(sleeps.empty()) << open << ": no wait between the steps";
    }
    Send("open 0 5999 4 4 1280 720 1 0 0 0 1 2 16777215 7 0\t/v/clip.mp4");
    sleeps.clear();
    port.block = "play";
    for (int loop = 0; loop < 5; ++loop) session.runOnce();
    EXPECT_EQ(sleeps, (std::vector<int>(5, 7))) << "PAUSE after each step";

    Send(PacedOpen(7, 1));  // 25 steps a second: 40 ms apart, waited in slices
    sleeps.clear();
    port.block = "play";
    for (int loop = 0; loop < 3; ++loop) session.runOnce();
    // The first step comes at once and each of the next two waits 40 ms as two slices of 20; PAUSE
    // 7 is not slept on top.
    EXPECT_EQ(sleeps, (std::vector<int>{20, 20, 20, 20})) << "the pace holds the rate, PAUSE is not slept";
}

TEST_F(PresenterSessionTest, PaceChangesMidTableAreAcknowledgedAndHeld) {
    Send(PacedOpen(0, 4));
    port.block = "play";
    for (int loop = 0; loop < 3; ++loop) session.runOnce();
    ASSERT_EQ(port.positions.size(), 3u);

    // Each pace command is acknowledged and held: values below 0 or that are no number give 0, and
    // 99999 is held at 1000.
    for (const auto& [text, pace] : {std::pair<const char*, int>{"pace 8", 8}, {"pace 0", 0}, {"pace -3", 0},
                                     {"pace 99999", 1000}, {"pace x", 0}, {"pace 16", 16}}) {
        Send(text);
        EXPECT_EQ(port.block, "OK") << text;
        EXPECT_EQ(session.pace(), pace) << text;
    }
    // 16 x 25 fps / 1 frame a step = 400 steps a second, 2.5 ms apart.
    EXPECT_DOUBLE_EQ(session.stepRate(), 400);
    // The desktop program writes "play" again; the steps go on 2.5 ms apart.
    std::vector<PaceTime> shownAt;
    screen.duringShow = [&] { shownAt.push_back(clock); };
    port.block = "play";
    for (int loop = 0; loop < 5; ++loop) session.runOnce();
    ASSERT_EQ(shownAt.size(), 5u);
    // Steps 0 to 2 were made before, so five more end at step 7.
    EXPECT_EQ(port.positions.back().first, 7) << "on from where it was";
    // Whole milliseconds are slept: steps 2.5 ms apart come at 0, 3, 5, 8, 10.
    EXPECT_EQ(shownAt.back() - shownAt.front(), std::chrono::milliseconds(10));

    Send("close");
    Send("pace 2");
    EXPECT_EQ(port.block, "OK") << "also without a table";
    // Without a table there is no source rate, so the rate is 0.
    EXPECT_DOUBLE_EQ(session.stepRate(), 0);
}

TEST_F(PresenterSessionTest, APauseOrASeekStartsANewRunOfThePace) {
    Send(PacedOpen(0, 1));  // 40 ms a step
    std::vector<PaceTime> shownAt;
    screen.duringShow = [&] { shownAt.push_back(clock); };
    port.block = "play";
    for (int loop = 0; loop < 2; ++loop) session.runOnce();
    for (const char* interruption : {"pause", "position 30"}) {
        Send(interruption);
        // The session polls its own OK; with play gone no step is made.
        session.runOnce();  // its OK: the table stands
        const PaceTime resumed = clock;
        const auto before = shownAt.size();
        port.block = "play";
        session.runOnce();
        ASSERT_EQ(shownAt.size(), before + 1) << interruption;
        // A pause or a seek restarts the pace clock, so the first step after play comes at once.
        EXPECT_EQ(shownAt.back(), resumed) << "after " << interruption << " the first step comes at once";
        session.runOnce();
        EXPECT_EQ(shownAt.back() - resumed, std::chrono::milliseconds(40)) << "and the next on the new run's clock";
    }
    // The seek to 30 is followed by steps 30 and 31.
    EXPECT_EQ(port.positions.back().first, 31);
}

TEST_F(PresenterSessionTest, ACommandWhileTheNextStepWaitsActsAtOnce) {
    Send(PacedOpen(0, 1));  // 40 ms a step
    port.block = "play";
    session.runOnce();
    // The first slice of the wait for the next step sees pause, so the wait ends there.
    duringSleep = [&](int) { port.block = "pause"; };
    sleeps.clear();
    session.runOnce();
    EXPECT_EQ(sleeps, (std::vector<int>{20})) << "the wait ends at the first look after the command";
    EXPECT_EQ(port.positions.size(), 1u) << "and the step waited for is not made";
    duringSleep = nullptr;
    // The pause is acted on and acknowledged in the next loop.
    session.runOnce();
    EXPECT_EQ(port.block, "OK");
}

namespace {

using namespace std::chrono_literals;

// The command block shared by the presenter's loop (and its watcher) and the test,
// which plays the desktop program.
struct SharedPort : PresenterPort {
    // Every member that touches block or positions takes the mutex, as the loop thread and the
    // test thread both use them.
    std::string poll() override { return text(); }
    std::string peek() override { return text(); }
    void acknowledge() override { send("OK"); }
    // Only the step is kept; the count is dropped.
    void writePosition(long step, long) override {
        std::lock_guard lock(mutex);
        positions.push_back(step);
    }
    void writeClick(long, long, double, int) override {}
    void writeKey(ipc::PresenterKey) override {}

    void send(const std::string& text) {
        std::lock_guard lock(mutex);
        block = text;
    }
    std::string text() {
        std::lock_guard lock(mutex);
        return block;
    }
    std::vector<long> writtenPositions() {
        std::lock_guard lock(mutex);
        return positions;
    }

    std::mutex mutex;
    std::string block;
    std::vector<long> positions;
};

// A table whose every step (and, when asked, every move of the sources) takes far
// longer than any answer may: it lasts until interrupted or let through by finish().
struct SlowScreen : PresenterScreen {
    double open(const std::string&, const TableParams&, const TableLayout&, double, double) override {
        return 25;
    }
    bool reposition(const std::function<double(int)>& target) override {
        ++repositionsBegun;
        // The target is asked once so the session's target function runs; the move blocks only
        // when slowMoves is set.
        target(0);
        return !slowMoves || work();
    }
    bool showStep(const std::string&, int) override {
        ++stepsBegun;
        // An interrupted step returns false and is not counted as shown.
        if (!work()) return false;
        ++stepsShown;
        return true;
    }
    void interrupt() override {
        std::lock_guard lock(mutex);
        // The flag stays set until clearInterrupt, so any work begun meanwhile returns false at
        // once.
        interrupted = true;
        wake.notify_all();
    }
    void clearInterrupt() override {
        std::lock_guard lock(mutex);
        interrupted = false;
    }
    void release() override {}
    void closeWindow() override {}
    bool save(const std::string&) override { return true; }
    void handleEvents(const std::string&) override {}
    void toggleFullScreen() override {}

    // Lets the work under way end as if done.
    void finish() {
        std::lock_guard lock(mutex);
        // Each finish lets exactly one piece of work end as done, whether it is waiting already or
        // begins later.
        ++finishes;
        wake.notify_all();
    }

    bool work() {
        std::unique_lock lock(mutex);
        // The wait ends on an interrupt or a finish, or after 60 s with neither, when the work
        // counts as done.
        wake.wait_for(lock, 60s, [this] { return interrupted || finishes > 0; });
        if (interrupted) return false;
        if (finishes > 0) --finishes;
        return true;
    }

    bool slowMoves = false;
    std::atomic<int> stepsBegun{0}, stepsShown{0}, repositionsBegun{0};
    std::mutex mutex;
    std::condition_variable wake;
    bool interrupted = false;
    int finishes = 0;
};

// Polls every 2 ms and gives false once the limit has passed without the condition holding.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The presenter's loop on a thread of its own, with real sleeps.
class SlowTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop runs until runOnce returns false, then sets ended for AnswerTime to see.
        loop = std::thread([this] {
            while (session.runOnce()) {
            }
            ended = true;
        });
        // The open is sent after the thread starts, and SetUp waits until it is acknowledged.
        Send("open 0 99 2 2 64 48 1 0 0 0 1 0 0 0\tv.mkv");
    }
    void TearDown() override {
        // exit ends the loop, so join returns.
        port.send("exit");
        loop.join();
    }
    // Sends as the desktop program does: waits for the answer unless none comes.
    void Send(const std::string& text) {
        port.send(text);
        // play and exit are never acknowledged, so only other commands are waited for until the
        // block changes.
        if (text != "play" && text != "exit") {
            ASSERT_TRUE(WaitFor([&] { return port.text() != text; })) << text;
        }
    }
    // Starts playing and waits until a step is under way.
    void PlayIntoAStep() {
        const int before = screen.stepsBegun;
        Send("play");
        ASSERT_TRUE(WaitFor([&] { return screen.stepsBegun > before; }));
    }
    // How long `text`, sent while a step runs, takes to be acknowledged (or to end the
    // loop, for "exit").
    std::chrono::duration<double> AnswerTime(const std::string& text) {
        const auto sent = std::chrono::steady_clock::now();
        port.send(text);
        // Answered means the OK came back, or for exit that the loop ended.
        const bool answered = WaitFor([&] { return text == "exit" ? ended.load() : port.text() == "OK"; });
        EXPECT_TRUE(answered) << text;
        return std::chrono::steady_clock::now() - sent;
    }

    SharedPort port;
    SlowScreen screen;
    PresenterSession session{
        port, screen,
        {.print = [](std::string_view) {}, .warn = [](std::string_view) {}, .sleepMs = [](int ms) {
             std::this_thread::sleep_for(std::chrono::milliseconds(ms));
         }}};
    std::atomic<bool> ended{false};
    std::thread loop;
};

}  // namespace

// Each step lasts a minute unless cut short; every command is answered in far less.
TEST_F(SlowTableTest, CommandsSentDuringALongStepAreAnsweredAtOnce) {
    PlayIntoAStep();
    // position 7 interrupts step 0 mid-work, well before its minute is up.
    EXPECT_LT(AnswerTime("position 7").count(), 10) << "a step of a minute was cut short";
    EXPECT_EQ(screen.stepsShown, 0) << "the step cut short is not shown";
    // Step 0 was written to the port when it began, even though it was never shown.
    EXPECT_EQ(port.writtenPositions(), (std::vector<long>{0}));

    PlayIntoAStep();
    EXPECT_LT(AnswerTime("pause").count(), 10);
    // The step at position 7 began before the pause; after the pause is answered, finish lets it
    // end and be shown.
    screen.finish();  // the step begun before the pause still ends and is shown
    ASSERT_TRUE(WaitFor([&] { return screen.stepsShown == 1; }));
    EXPECT_EQ(port.writtenPositions(), (std::vector<long>{0, 7})) << "and no step follows the pause";

    PlayIntoAStep();
    // The play after the pause begins with step 8, after the step 7 that was shown.
    EXPECT_EQ(port.writtenPositions().back(), 8) << "the pause kept the step";
    EXPECT_LT(AnswerTime("exit").count(), 10);
    EXPECT_EQ(screen.stepsShown, 1);
}

TEST_F(SlowTableTest, AStepCutShortIsMadeAgainByTheNextPlay) {
    PlayIntoAStep();
    // save_image interrupts step 0 and is acknowledged.
    Send("save_image x.png");
    EXPECT_EQ(port.text(), "OK");
    PlayIntoAStep();
    screen.finish();
    ASSERT_TRUE(WaitFor([&] { return screen.stepsShown == 1; }));
    ASSERT_TRUE(WaitFor([&] { return screen.stepsBegun == 3; })) << "play goes on";
    // The interrupted step 0 is made again before step 1 follows.
    EXPECT_EQ(port.writtenPositions(), (std::vector<long>{0, 0, 1})) << "step 0 cut, made again, then step 1";
    // The sources did not move for the step made again, as nothing but that step had changed.
    EXPECT_EQ(screen.repositionsBegun, 1) << "the sources stood where the cut step began";
}

TEST_F(SlowTableTest, APositionIsAnsweredWhileTheSourcesStillMove) {
    screen.slowMoves = true;
    // The move to step 3 lasts a minute, yet the position is acknowledged long before.
    EXPECT_LT(AnswerTime("position 3").count(), 10) << "moves of a minute";
    EXPECT_EQ(screen.stepsBegun, 0);
    Send("play");
    // play begins the move again before any step, since the interrupted move did not finish.
    ASSERT_TRUE(WaitFor([&] { return screen.repositionsBegun == 2; })) << "the first step finishes the move";
    // This finish lets the second move end, and step 3 then begins.
    screen.finish();  // the move
    ASSERT_TRUE(WaitFor([&] { return screen.stepsBegun == 1; }));
    EXPECT_EQ(port.writtenPositions(), (std::vector<long>{3}));
    // exit also interrupts the step under way.
    EXPECT_LT(AnswerTime("exit").count(), 10) << "a long move is cut short too";
}

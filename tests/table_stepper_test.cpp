#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/highgui.hpp>
#include <tbb/task_arena.h>

#include "compositor/canvas.h"
#include "compositor/cell_slots.h"
#include "compositor/play_console.h"
#include "compositor/table_stepper.h"
#include "frame_video.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::testing;

namespace {

TableParams Table(int cols, int rows, int blocks, int speed) {
    TableParams t;
    t.COLS = cols;
    t.ROWS = rows;
    t.BLOCKS = blocks;
    t.Speed = speed;
    return t;
}

// Two cells side by side on a 20 x 10 canvas, one block, frame step 1.
TableParams TwoCells() {
    TableParams t = Table(2, 1, 1, 1);
    t.WIDTH = 20;
    t.HEIGHT = 10;
    return t;
}

// A source of 1000 frames that counts what is asked of it.
struct CountingSource final : VideoSource {
    struct Log {
        std::vector<double> moves;
        int skips = 0, reads = 0, releases = 0;
    };
    explicit CountingSource(Log& log) : log(log) {}
    bool open(const std::string&) override { return true; }
    bool isOpened() const override { return true; }
    SourceFacts facts() const override { return {.width = 4, .height = 4, .fps = 25, .frameCount = 1000}; }
    bool setPosition(double frame) override {
        log.moves.push_back(frame);
        return true;
    }
    bool read(cv::Mat& frame) override {
        ++log.reads;
        frame = cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
        return true;
    }
    bool skip() override { return ++log.skips > 0; }
    void release() override { ++log.releases; }
    Log& log;
};

}  // namespace

TEST(CellSlots, AStepPastTheStretchJumpsToItsFrameWithoutDecoding) {
    CountingSource::Log made[2];
    std::atomic<int> count{0};  // the sources are made in parallel
    CellSlots slots([&] { return std::make_unique<CountingSource>(made[count++]); });
    const TableParams table = TwoCells();
    const TableLayout layout = ComputeLayout(table);
    cv::Mat canvas = PrepareCanvas(table.WIDTH, table.HEIGHT, 0);
    slots.openAll("v", 2);
    const CountingSource::Log* logs[2] = {&static_cast<CountingSource&>(*slots.slot(0).source).log,
                                          &static_cast<CountingSource&>(*slots.slot(1).source).log};
    slots.repositionAll([](int cell) { return cell * 10.0; });

    slots.composeAll(table, layout, canvas, 100, {}, 10);  // longer than the stretch of 10
    for (int cell : {0, 1}) {
        EXPECT_EQ(logs[cell]->moves, (std::vector<double>{cell * 10.0, cell * 10.0 + 99})) << cell;
        EXPECT_EQ(logs[cell]->skips, 0) << "nothing decoded in between";
        EXPECT_EQ(logs[cell]->reads, 1);
    }
    slots.composeAll(table, layout, canvas, 3, {}, 10);  // within it: read on
    EXPECT_EQ(logs[0]->moves.size(), 2u);
    EXPECT_EQ(logs[0]->skips, 2);
    EXPECT_EQ(logs[0]->reads, 2);
    slots.composeAll(table, layout, canvas, 400, {}, 10);  // from frame 103 on to 502
    EXPECT_EQ(logs[1]->moves.back(), 10 + 99 + 3 + 400);
    slots.composeAll(table, layout, canvas, 2147483647, {}, 10);  // past the 1000 frames
    EXPECT_EQ(logs[0]->moves.size(), 3u) << "past the end nothing is sought";
    EXPECT_EQ(logs[0]->reads, 3) << "nor read";
    EXPECT_EQ(canvas.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 0, 0)) << "the cell is black";

    // Told to stop, the loops pass over every cell not begun; releasing still happens.
    std::atomic<int> stop{15};
    slots.stopWhen(&stop);
    slots.composeAll(table, layout, canvas, 1);
    slots.repositionAll([](int) { return 0.0; });
    EXPECT_EQ(logs[0]->reads, 3);
    EXPECT_EQ(logs[0]->moves.size(), 3u);
    slots.releaseAll();
    EXPECT_EQ(logs[0]->releases, 1);
    EXPECT_EQ(logs[1]->releases, 1);
}

// A decoder reading a block ahead stops between two pictures once told to stop, so
// that a program told to stop is not held up by the whole block.
TEST(CellSlots, AStopCutsAReadAheadShort) {
    std::atomic<int> stop{0};
    std::atomic<int> reads{0};
    struct StoppingSource final : VideoSource {
        StoppingSource(std::atomic<int>& reads, std::atomic<int>& stop) : reads(reads), stop(stop) {}
        bool open(const std::string&) override { return true; }
        bool isOpened() const override { return true; }
        SourceFacts facts() const override { return {.width = 4, .height = 4, .fps = 25, .frameCount = 100000}; }
        bool setPosition(double) override { return true; }
        bool read(cv::Mat& frame) override {
            if (++reads == 20) stop = 1;  // as a signal would, half way through the first pictures
            frame = cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
            return true;
        }
        bool skip() override { return true; }
        void release() override {}
        std::atomic<int>& reads;
        std::atomic<int>& stop;
    };
    CellSlots slots([&] { return std::make_unique<StoppingSource>(reads, stop); });
    slots.handOverUpTo(std::int64_t{1} << 30);  // room for every picture of the block
    slots.stopWhen(&stop);
    const TableParams table = TwoCells();
    const TableLayout layout = ComputeLayout(table);
    cv::Mat canvas = PrepareCanvas(table.WIDTH, table.HEIGHT, 0);
    slots.openAll("v", 2);
    slots.composeAll(table, layout, canvas, 1, [](int cell) { return cell * 5000.0; }, 5000, 5000);
    EXPECT_EQ(stop.load(), 1);
    EXPECT_LE(reads.load(), 22) << "each decoder reads at most the picture it had begun";
}

TEST(PlanPlay, FrameRangeAndSegmentLength) {
    struct Case {
        double fps, frameCount, begin, end;
        int cells;
        double bF, eF;
        int L;
    };
    const Case cases[] = {
        {25, 1001, 0, 0, 4, 0, 1000, 250},       // whole video: end 0 is the last frame
        {25, 1001, 4, 10, 2, 100, 250, 75},
        {25, 1001, 0, 100, 4, 0, 1000, 250},     // an end past the video is its last frame
        {25, 1001, 50, 60, 1, 1000, 1000, 0},    // a begin past it too: nothing to play
        {25, 101, 0, 0, 200, 0, 100, 0},         // fewer frames than cells
        {29.97, 3000, 1.5, 2.5, 3, 44.955, 74.925, 9},
        {25, 0, 0, 0, 4, -1, -1, 0},             // an unreadable video: no steps
        {25, 1001, 0, 0.04, 1, 0, 1, 1},         // a one-frame range
    };
    for (const Case& c : cases) {
        const PlayPlan plan = PlanPlay(c.fps, c.frameCount, c.begin, c.end, Table(c.cells, 1, 1, 1));
        EXPECT_DOUBLE_EQ(plan.beginFrame, c.bF) << c.begin << "-" << c.end;
        EXPECT_DOUBLE_EQ(plan.endFrame, c.eF) << c.begin << "-" << c.end;
        EXPECT_EQ(plan.blocks.L, c.L) << c.begin << "-" << c.end;
        EXPECT_DOUBLE_EQ(plan.blocks.B0, c.bF);
    }
}

TEST(TableStepper, StepsMovesAndProgress) {
    struct Case {
        int cells, L, blocks, speed;
        std::vector<int> positions;   // pos of every step
        std::vector<int> movedAt;     // pos of the steps that move the sources
        int stepTotal;
    };
    const Case cases[] = {
        {1, 10, 1, 3, {0, 3, 6, 9}, {0}, 4},  // the total counts the steps made
        {4, 100, 2, 1, {}, {0, 50}, 100},
        {4, 100, 2, 3, {}, {0, 51}, 34},
        {4, 10, 3, 1, {}, {0, 4, 7}, 10},  // blockLen 3.33: blocks begin at 0, 3.33, 6.67
        {1, 1, 1, 1, {0}, {0}, 1},
        {4, 374, 1, 100000, {0}, {0}, 1},  // a step longer than the range is one step
    };
    for (const Case& c : cases) {
        PlayPlan plan;
        plan.blocks = {.B0 = 0, .L = c.L, .K = c.blocks, .C = c.cells};
        plan.speed = c.speed;
        TableStepper stepper(plan);
        std::vector<int> positions, movedAt;
        while (!stepper.finished()) {
            positions.push_back(stepper.position());
            if (stepper.blockChanges()) movedAt.push_back(stepper.position());
            EXPECT_EQ(stepper.stepNumber(), stepper.position() / c.speed + 1);
            EXPECT_EQ(stepper.stepTotal(), c.stepTotal);
            stepper.advance();
        }
        if (!c.positions.empty()) {
            EXPECT_EQ(positions, c.positions) << c.L;
        }
        EXPECT_EQ(movedAt, c.movedAt) << c.L << " speed " << c.speed;
    }
}

TEST(TableStepper, StretchStartsOfEachBlock) {
    PlayPlan plan;
    plan.blocks = {.B0 = 10, .L = 100, .K = 2, .C = 4};
    TableStepper stepper(plan);
    // Block 0: the cells start at B0 + i x 50; block 1 at B0 + 200 + i x 50.
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(stepper.stretchStart(i), 10 + i * 50);
    while (stepper.position() < 50) stepper.advance();
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(stepper.stretchStart(i), 210 + i * 50);
}

TEST(TableStepper, ProgressRisesByOnePerStepAtMost) {
    struct Case {
        int L, speed;
        std::vector<int> shownAtStep;  // percentage printed before step n (-1: none)
    };
    const Case cases[] = {
        // Speed 3, L 10: 300 / 9 = 33 > 0 at the second step, and so on.
        {10, 3, {0, 1, 2, 3}},
        {1, 1, {0}},  // a one-frame range shows 0%
        {3, 1, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        PlayPlan plan;
        plan.blocks = {.B0 = 0, .L = c.L, .K = 1, .C = 1};
        plan.speed = c.speed;
        TableStepper stepper(plan);
        std::vector<int> shown;
        while (!stepper.finished()) {
            shown.push_back(stepper.progressBeforeStep().value_or(-1));
            stepper.advance();
        }
        EXPECT_EQ(shown, c.shownAtStep) << c.L;
    }
    // A long run prints every percentage from 0 to 100 once, in order: the last step
    // has 999 x 100 / 999.
    PlayPlan plan;
    plan.blocks = {.B0 = 0, .L = 1000, .K = 1, .C = 1};
    TableStepper stepper(plan);
    std::vector<int> shown;
    while (!stepper.finished()) {
        if (auto p = stepper.progressBeforeStep()) shown.push_back(*p);
        stepper.advance();
    }
    ASSERT_EQ(shown.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(shown[i], i);
}

// Every cell of every step shows the frame the plan gives, through real sources.
TEST(TableStepper, CellsShowThePlannedFrames) {
    const std::string dir = NewTempDir();
    const std::string lossless = dir + "/coded.mkv";
    WriteCodedVideo(lossless, {.frames = 260, .width = 32, .height = 24});
    const std::string h264 = dir + "/coded.mp4";
    TranscodeToH264(lossless, h264, 25);

    struct Case {
        int cols, rows, blocks, speed;
        double begin, end;
    };
    // The last three step past a cell's stretch (64 frames, or 32 with two blocks), the
    // largest step all of them at once: such a step shows the stretch's last frame, so no
    // cell turns black nor shows the next cell's frames. 3 x 1 cells on 0.04 to 9 s: a
    // stretch of fractional length whose last frame is the range's.
    const Case cases[] = {{2, 2, 1, 1, 0, 0},   {3, 2, 3, 1, 1, 9},   {2, 2, 2, 3, 0.5, 0},
                          {1, 3, 4, 2, 0, 0},   {2, 2, 1, 100, 0, 0}, {2, 2, 2, 40, 0, 0},
                          {2, 2, 1, 2147483647, 0, 0}, {3, 1, 1, 2, 0.04, 9}};
    // Cells handing frames over: never, within budgets of 8 and 16 pictures (some groups
    // and stretch ends, the cells' own frames a few steps ahead), and every picture of a
    // block read ahead.
    const std::int64_t budgets[] = {0, 8 * 1360, 16 * 1360, std::int64_t{1} << 30};
    for (const std::string& path : {lossless, h264}) {
        for (const Case& c : cases) for (const std::int64_t budget : budgets) {
            TableParams table = Table(c.cols, c.rows, c.blocks, c.speed);
            table.WIDTH = 20 * c.cols;
            table.HEIGHT = 20 * c.rows;
            const TableLayout layout = ComputeLayout(table);
            cv::Mat canvas = PrepareCanvas(table.WIDTH, table.HEIGHT, 0);
            CellSlots slots;
            slots.handOverUpTo(budget);
            slots.openAll(path, table.cellCount());
            const SourceFacts facts = slots.slot(0).source->facts();
            const PlayPlan plan = PlanPlay(facts.fps, static_cast<double>(facts.frameCount), c.begin,
                                           c.end, table);
            ASSERT_GT(plan.blocks.L, 0);
            TableStepper stepper(plan);
            std::vector<double> start(table.cellCount());
            long long blockStartPos = 0;
            while (!stepper.finished()) {
                const long long pos = stepper.position();
                if (stepper.blockChanges()) {
                    blockStartPos = pos;
                    for (int i = 0; i < table.cellCount(); ++i) start[i] = stepper.stretchStart(i);
                }
                stepper.step(slots, table, layout, canvas);
                for (int i = 0; i < table.cellCount(); ++i) {
                    const long long stretchLast = std::max<long long>(
                        static_cast<long long>(start[i]),
                        static_cast<long long>(start[i] + plan.blocks.blockLen()) - 1);
                    const long long frame = std::min(
                        static_cast<long long>(start[i]) + pos - blockStartPos + c.speed - 1, stretchLast);
                    ASSERT_LT(frame, facts.frameCount);
                    const int expected = static_cast<int>(frame);
                    const CellRect r = layout.cell(i);
                    ASSERT_EQ(DecodeRegion(canvas, cv::Rect(r.x, r.y, r.w, r.h)), expected)
                        << path << " " << c.cols << "x" << c.rows << " blocks " << c.blocks
                        << " speed " << c.speed << " hand-over " << budget << " pos " << pos << " cell " << i;
                }
            }
        }
    }
}

// The first step moves every cell at once, dearest first, over all cores; a table
// stepped one cell after another on one core must show the very same pictures.
TEST(TableStepper, ParallelMovesShowWhatOneCellAfterAnotherShows) {
    const std::string dir = NewTempDir();
    const std::string lossless = dir + "/coded.mkv";
    WriteCodedVideo(lossless, {.frames = 400, .width = 64, .height = 48});
    const std::string h264 = dir + "/coded.mp4";
    TranscodeToH264(lossless, h264, 50);  // cells lie at every distance from their keyframe

    TableParams table = Table(4, 3, 2, 1);  // two blocks: the sources move twice
    table.WIDTH = 4 * 34;
    table.HEIGHT = 3 * 26;
    const TableLayout layout = ComputeLayout(table);
    // Every canvas of the walk, and the frame each cell showed at the first step.
    const auto walk = [&](std::vector<cv::Mat>& canvases, std::vector<int>& first, std::int64_t handOver) {
        CellSlots slots;
        slots.handOverUpTo(handOver);
        slots.openAll(h264, table.cellCount());
        const SourceFacts facts = slots.slot(0).source->facts();
        TableStepper stepper(PlanPlay(facts.fps, static_cast<double>(facts.frameCount), 0, 0, table));
        while (!stepper.finished()) {
            canvases.push_back(PrepareCanvas(table.WIDTH, table.HEIGHT, 0));
            stepper.step(slots, table, layout, canvases.back());
        }
        for (int k = 0; k < table.cellCount(); ++k) {
            const CellRect r = layout.cell(k);
            first.push_back(DecodeRegion(canvases.front(), cv::Rect(r.x, r.y, r.w, r.h)));
        }
    };
    std::vector<cv::Mat> parallel, oneByOne;
    std::vector<int> parallelFirst, oneByOneFirst;
    walk(parallel, parallelFirst, 0);
    tbb::task_arena oneCore(1);
    oneCore.execute([&] { walk(oneByOne, oneByOneFirst, 0); });

    std::vector<int> planned;
    for (int k = 0; k < table.cellCount(); ++k) planned.push_back(k * 33 / 2);  // L = 33, two blocks
    EXPECT_EQ(oneByOneFirst, planned);
    EXPECT_EQ(parallelFirst, planned);
    ASSERT_EQ(parallel.size(), oneByOne.size());
    for (std::size_t s = 0; s < parallel.size(); ++s)
        ASSERT_EQ(cv::norm(parallel[s], oneByOne[s], cv::NORM_INF), 0) << "step " << s;

    // Decoders reading ahead for several cells at once, with their threads changed
    // between blocks, show the very same pictures too.
    for (const std::int64_t handOver : {std::int64_t{40} * 34 * 26 * 3, std::int64_t{1} << 30}) {
        std::vector<cv::Mat> handed;
        std::vector<int> handedFirst;
        walk(handed, handedFirst, handOver);
        ASSERT_EQ(handed.size(), oneByOne.size());
        for (std::size_t s = 0; s < handed.size(); ++s)
            ASSERT_EQ(cv::norm(handed[s], oneByOne[s], cv::NORM_INF), 0) << "hand-over " << handOver << " step " << s;
    }
}

TEST(PlayConsole, MouseReportOnlyForLeftClicksInCells) {
    const TableLayout layout = ComputeLayout(3, 2, 300, 200, 2);  // cell 5: x 201.., y 101..
    const CellRect five = layout.cell(5);
    struct Case {
        int event, x, y;
        std::optional<std::string> report;
    };
    const Case cases[] = {
        {cv::EVENT_LBUTTONDOWN, five.x, five.y, "window=5\tx=" + std::to_string(five.x) + "\ty=" +
                                                    std::to_string(five.y) + "\n"},
        {cv::EVENT_LBUTTONDOWN, 2, 2, "window=0\tx=2\ty=2\n"},
        {cv::EVENT_LBUTTONDOWN, five.x + five.w - 1, five.y + five.h - 1,
         "window=5\tx=" + std::to_string(five.x + five.w - 1) + "\ty=" +
             std::to_string(five.y + five.h - 1) + "\n"},
        {cv::EVENT_RBUTTONDOWN, five.x, five.y, std::nullopt},
        {cv::EVENT_LBUTTONUP, five.x, five.y, std::nullopt},
        {cv::EVENT_MOUSEMOVE, five.x, five.y, std::nullopt},
        {cv::EVENT_LBUTTONDOWN, five.x - 1, five.y, std::nullopt},  // the border left of it
        {cv::EVENT_LBUTTONDOWN, 0, 0, std::nullopt},
        {cv::EVENT_LBUTTONDOWN, 299, 199, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MouseReport(c.event, c.x, c.y, layout), c.report) << c.event << " " << c.x << "," << c.y;
}

TEST(PlayConsole, ProgressInPlaceOnlyOnATerminal) {
    // On a terminal the line is rewritten from its start and never scrolls; a click's
    // report goes above it; the end gives what follows a line of its own.
    const std::string rewrite = "\r\x1b[K";
    for (bool inPlace : {true, false}) {
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        ConsoleProgress progress(out, inPlace);
        progress.show(ProgressLine(0, 1, 3));
        progress.show(ProgressLine(1, 2, 3));
        progress.print("window=1\tx=2\ty=3\n");
        progress.end();
        std::fputs("Finished!\n", out);
        std::fclose(out);
        const std::string written(text, size);
        std::free(text);
        EXPECT_EQ(written, inPlace ? rewrite + "Processed: 0% (1 / 3)" + rewrite + "Processed: 1% (2 / 3)" +
                                         rewrite + "window=1\tx=2\ty=3\nProcessed: 1% (2 / 3)\nFinished!\n"
                                   : "Processed: 0% (1 / 3)\nProcessed: 1% (2 / 3)\nwindow=1\tx=2\ty=3\n"
                                     "Finished!\n")
            << (inPlace ? "on a terminal" : "into a file");
    }
}

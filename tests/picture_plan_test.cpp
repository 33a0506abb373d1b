// The picture's plan: which decoder composes which cells, by what reading on and
// seeking cost in decoded frames.

#include <algorithm>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "compositor/picture_plan.h"

using namespace quiltor;

namespace {

// Cells spaced `spacing` frames apart from `start`, in a video with a keyframe every `gop`.
struct Spread {
    std::vector<std::int64_t> frames, seekStarts;
};
Spread SpreadCells(int cells, std::int64_t start, std::int64_t spacing, std::int64_t gop) {
    Spread s;
    for (int k = 0; k < cells; ++k) {
        s.frames.push_back(start + k * spacing);
        s.seekStarts.push_back(s.frames.back() / gop * gop);
    }
    return s;
}

std::int64_t TotalCost(const std::vector<CellRun>& runs) {
    return std::accumulate(runs.begin(), runs.end(), std::int64_t{0},
                           [](std::int64_t sum, const CellRun& r) { return sum + r.cost; });
}

// Every cell in exactly one run, runs of neighbouring cells, dearest first.
void ExpectRunsCoverTheCells(std::vector<CellRun> runs, int cells) {
    for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_GE(runs[i - 1].cost, runs[i].cost);
    std::sort(runs.begin(), runs.end(), [](const CellRun& a, const CellRun& b) { return a.first < b.first; });
    int next = 0;
    for (const CellRun& r : runs) {
        EXPECT_EQ(r.first, next);
        EXPECT_LT(r.first, r.last);
        next = r.last;
    }
    EXPECT_EQ(next, cells);
}

// Cells every 10 frames; a seek lands on the last keyframe at least 16 frames before
// its target, so a keyframe between two cells serves only the cell after next: a cut
// there decodes again what reading on had decoded.
Spread LateKeyframes(int cells, const std::vector<std::int64_t>& keys) {
    Spread s;
    for (int k = 0; k < cells; ++k) {
        s.frames.push_back(4 + 10 * k);
        std::int64_t start = 0;
        for (std::int64_t key : keys)
            if (key <= s.frames.back() - 16) start = key;
        s.seekStarts.push_back(start);
    }
    return s;
}

std::vector<std::pair<int, int>> Cuts(std::vector<CellRun> runs) {
    std::vector<std::pair<int, int>> cut;
    for (const CellRun& r : runs) cut.emplace_back(r.first, r.last);
    std::sort(cut.begin(), cut.end());
    return cut;
}

}  // namespace

TEST(PicturePlan, NeverDecodesMoreThanTheCheaperOfOnePassAndASeekPerCell) {
    struct Case {
        int cells;
        std::int64_t start, spacing, gop;
    };
    // Cells closer than their keyframes, about as far apart, and far apart.
    const Case cases[] = {{100, 0, 30, 250}, {100, 7, 3, 12}, {100, 100, 250, 250},
                          {100, 0, 1000, 250}, {64, 5, 40, 50},  {1, 123, 1, 250}};
    for (const Case& c : cases) {
        const Spread s = SpreadCells(c.cells, c.start, c.spacing, c.gop);
        const std::int64_t onePass = s.frames.back() - s.seekStarts.front() + 1;
        std::int64_t seekEach = 0;
        for (int k = 0; k < c.cells; ++k) seekEach += s.frames[k] - s.seekStarts[k] + 1;
        const std::vector<CellRun> alone = PlanPictureRuns(s.frames, s.seekStarts, 1, 8);
        ExpectRunsCoverTheCells(alone, c.cells);
        EXPECT_LE(TotalCost(alone), std::min(onePass, seekEach)) << c.spacing << " apart, gop " << c.gop;
        // Shared among decoders, a run is cut where it costs only while that shortens the
        // picture; every decoder has between one thread and all the cores.
        for (int workers : {2, 8, 200}) {
            const std::vector<CellRun> runs = PlanPictureRuns(s.frames, s.seekStarts, workers, 8);
            ExpectRunsCoverTheCells(runs, c.cells);
            for (const CellRun& r : runs) {
                EXPECT_GE(r.threads, 1);
                EXPECT_LE(r.threads, 8);
            }
            std::vector<CellRun> uncut = alone;
            ShareDecoderThreads(uncut, std::max(1, 8 / std::min(workers, static_cast<int>(uncut.size()))), 8);
            EXPECT_LE(PictureTime(runs, 8), PictureTime(uncut, 8) + 1e-9) << workers << " workers";
            EXPECT_LE(TotalCost(runs), std::min(onePass, seekEach) + workers * c.gop);
        }
    }
}

TEST(PicturePlan, CutsForFreeAtKeyframesAndKeepsRepeatsAndJumpsBackExact) {
    // Cells 0-2 read on; cell 3 is past the next keyframe (a free cut); 4 repeats 3;
    // 5 jumps back (its own run); 6 reads on from 5.
    const std::vector<std::int64_t> frames = {10, 20, 30, 260, 260, 40, 45};
    const std::vector<std::int64_t> starts = {0, 0, 0, 250, 250, 0, 0};
    const std::vector<CellRun> runs = PlanPictureRuns(frames, starts, 1, 4);
    ExpectRunsCoverTheCells(runs, 7);
    // One decoder at a time has every core.
    for (const CellRun& r : runs) EXPECT_EQ(r.threads, 4);
    std::vector<std::pair<int, int>> cut;
    for (const CellRun& r : runs) cut.emplace_back(r.first, r.last);
    std::sort(cut.begin(), cut.end());
    EXPECT_EQ(cut, (std::vector<std::pair<int, int>>{{0, 3}, {3, 5}, {5, 7}}));
    EXPECT_EQ(TotalCost(runs), 31 + 11 + 46);
}

TEST(PicturePlan, WithoutSeekStartsEqualRunsAsBefore) {
    const std::vector<std::int64_t> frames = {5, 1, 9, 9, 40, 2, 7};
    for (int workers : {1, 3, 7, 20}) {
        const std::vector<CellRun> runs = PlanPictureRuns(frames, std::vector<std::int64_t>(7, -1), workers, 8);
        EXPECT_EQ(static_cast<int>(runs.size()), std::min(workers, 7));
        ExpectRunsCoverTheCells(runs, 7);
        for (const CellRun& r : runs) EXPECT_EQ(r.threads, std::max(1, 8 / std::min(workers, 7)));
    }
    EXPECT_TRUE(PlanPictureRuns({}, {}, 4, 8).empty());
}

TEST(PicturePlan, SpareCoresGoToTheSlowestRuns) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> costs;
        int baseline, cores;
        std::vector<int> threads;
    };
    const Case cases[] = {
        // A keyframe every 250 frames, a cell every 10 (each run a whole keyframe's reach).
        {"four reaches on 8 cores", {262, 261, 259, 237}, 2, 8, {3, 3, 3, 3}},
        {"the same on 2 cores", {262, 261, 259, 237}, 1, 2, {1, 1, 1, 1}},
        {"two short runs beside three long", {123, 150, 260, 259, 238}, 1, 8, {1, 1, 3, 3, 3}},
        {"one long run among short ones", {30, 30, 250, 30, 30, 30, 30, 30, 30, 30}, 1, 8,
         {1, 1, 4, 1, 1, 1, 1, 1, 1, 1}},
        {"more runs than cores, all alike", std::vector<std::int64_t>(16, 10), 1, 8, std::vector<int>(16, 1)},
        {"no run takes more than the cores", {1000}, 1, 2, {2}},
        {"nor more than speed it up", {1000}, 1, 16, {kUsefulDecoderThreads}},
        {"one decoder at a time keeps its cores", {5, 500}, 8, 8, {8, 8}},
    };
    for (const Case& c : cases) {
        std::vector<CellRun> runs;
        for (std::int64_t cost : c.costs) runs.push_back({0, 1, cost});
        ShareDecoderThreads(runs, c.baseline, c.cores);
        std::vector<int> threads;
        for (const CellRun& r : runs) threads.push_back(r.threads);
        EXPECT_EQ(threads, c.threads) << c.what;
    }
}

TEST(PicturePlan, CutsThatDecodeAgainOnlyWhereTheyShortenThePicture) {
    // One run over two keyframes: cut at cell 13 (its seek starts at 112), the two
    // halves decode 125 + 153 frames instead of 265 and still finish sooner, on 2
    // cores and on 8.
    const Spread two = LateKeyframes(27, {0, 112});
    for (int cores : {2, 8}) {
        const std::vector<CellRun> runs = PlanPictureRuns(two.frames, two.seekStarts, cores, cores);
        EXPECT_EQ(Cuts(runs), (std::vector<std::pair<int, int>>{{0, 13}, {13, 27}})) << cores << " cores";
        EXPECT_EQ(TotalCost(runs), 125 + 153);
    }
    // Four reaches of 250 frames on 8 cores: cut at the first cell a seek to each
    // keyframe serves, and the spare cores go to the four decoders.
    const Spread four = LateKeyframes(100, {0, 250, 500, 750});
    const std::vector<CellRun> runs = PlanPictureRuns(four.frames, four.seekStarts, 8, 8);
    EXPECT_EQ(Cuts(runs), (std::vector<std::pair<int, int>>{{0, 27}, {27, 52}, {52, 77}, {77, 100}}));
    int threads = 0;
    for (const CellRun& r : runs) threads += r.threads;
    EXPECT_GT(threads, 8);
    // A keyframe more inside the first reach: the cut there would only add frames
    // once every core decodes.
    const Spread five = LateKeyframes(100, {0, 112, 250, 500, 750});
    EXPECT_EQ(Cuts(PlanPictureRuns(five.frames, five.seekStarts, 8, 8)), Cuts(runs));
    // Slowest first.
    for (std::size_t i = 1; i < runs.size(); ++i)
        EXPECT_GE(runs[i - 1].cost / FrameThreadSpeedUp(runs[i - 1].threads),
                  runs[i].cost / FrameThreadSpeedUp(runs[i].threads));
}

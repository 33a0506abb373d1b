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
        const std::vector<CellRun> alone = PlanPictureRuns(s.frames, s.seekStarts, 1);
        ExpectRunsCoverTheCells(alone, c.cells);
        EXPECT_LE(TotalCost(alone), std::min(onePass, seekEach)) << c.spacing << " apart, gop " << c.gop;
        // Shared among decoders, a run is cut where it costs only while it is more than
        // its share (a single seek may cost more than a share: no cut helps there).
        for (int workers : {2, 8, 200}) {
            const std::vector<CellRun> runs = PlanPictureRuns(s.frames, s.seekStarts, workers);
            ExpectRunsCoverTheCells(runs, c.cells);
            const double share = static_cast<double>(TotalCost(runs)) / std::min(workers, c.cells);
            for (const CellRun& r : runs) {
                std::int64_t dearestSeek = 0;
                for (int k = r.first; k < r.last; ++k)
                    dearestSeek = std::max(dearestSeek, s.frames[k] - s.seekStarts[k] + 1);
                EXPECT_LE(r.cost, std::max(1.25 * share + 1, 2.0 * dearestSeek)) << workers << " workers";
            }
            EXPECT_LE(TotalCost(runs), std::min(onePass, seekEach) + workers * c.gop);
        }
    }
}

TEST(PicturePlan, CutsForFreeAtKeyframesAndKeepsRepeatsAndJumpsBackExact) {
    // Cells 0-2 read on; cell 3 is past the next keyframe (a free cut); 4 repeats 3;
    // 5 jumps back (its own run); 6 reads on from 5.
    const std::vector<std::int64_t> frames = {10, 20, 30, 260, 260, 40, 45};
    const std::vector<std::int64_t> starts = {0, 0, 0, 250, 250, 0, 0};
    const std::vector<CellRun> runs = PlanPictureRuns(frames, starts, 1);
    ExpectRunsCoverTheCells(runs, 7);
    std::vector<std::pair<int, int>> cut;
    for (const CellRun& r : runs) cut.emplace_back(r.first, r.last);
    std::sort(cut.begin(), cut.end());
    EXPECT_EQ(cut, (std::vector<std::pair<int, int>>{{0, 3}, {3, 5}, {5, 7}}));
    EXPECT_EQ(TotalCost(runs), 31 + 11 + 46);
}

TEST(PicturePlan, WithoutSeekStartsEqualRunsAsBefore) {
    const std::vector<std::int64_t> frames = {5, 1, 9, 9, 40, 2, 7};
    for (int workers : {1, 3, 7, 20}) {
        const std::vector<CellRun> runs = PlanPictureRuns(frames, std::vector<std::int64_t>(7, -1), workers);
        EXPECT_EQ(static_cast<int>(runs.size()), std::min(workers, 7));
        ExpectRunsCoverTheCells(runs, 7);
    }
    EXPECT_TRUE(PlanPictureRuns({}, {}, 4).empty());
}

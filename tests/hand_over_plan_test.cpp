#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compositor/hand_over_plan.h"

using namespace quiltor;

namespace {

constexpr std::int64_t kAll = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLots = std::int64_t{1} << 40;

// Where a seek to a frame starts decoding, for keyframes at `keys`: a seek aims 16
// frames before its target.
struct Keyframes {
    std::vector<std::int64_t> keys;
    std::int64_t operator()(std::int64_t frame) const {
        const std::int64_t aim = std::max<std::int64_t>(frame - 16, 0);
        return *(std::upper_bound(keys.begin(), keys.end(), aim) - 1);
    }
    static Keyframes Every(std::int64_t gop, std::int64_t upTo = 100000) {
        Keyframes k;
        for (std::int64_t f = 0; f <= upTo; f += gop) k.keys.push_back(f);
        return k;
    }
};

BlockFrames Block(int cells, std::int64_t first, std::int64_t stretch, std::int64_t speed) {
    BlockFrames b;
    for (int k = 0; k < cells; ++k) b.starts.push_back(first + k * stretch);
    b.speed = speed;
    b.steps = (stretch + speed - 1) / speed;
    return b;
}

// Every frame a cell shows is read once: by its own decoder before handedFrom, else
// by exactly one decoder that hands it over, at the step it is shown. A decoder hands
// over in rising order, and frames of other cells only on its way to its own stretch,
// from the keyframe its own placing starts at, so nothing is decoded twice.
void ExpectEveryFrameReadOnce(const BlockFrames& b, const HandOverPlan& plan, const Keyframes& seekStart,
                              std::int64_t pictureBytes, std::int64_t budget) {
    const int cells = static_cast<int>(b.starts.size());
    ASSERT_EQ(plan.handedFrom.size(), static_cast<std::size_t>(cells));
    std::set<std::pair<int, std::int64_t>> handed;
    std::int64_t pictures = 0;
    for (int h = 0; h < cells; ++h) {
        const auto& list = plan.handsOver[h];
        for (std::size_t i = 0; i < list.size(); ++i) {
            const HandedFrame& f = list[i];
            ASSERT_EQ(f.frame, b.shown(f.cell, f.step));
            if (i > 0) {
                ASSERT_GT(f.frame, list[i - 1].frame) << "decoder " << h;
            }
            if (f.cell != h) {
                ASSERT_LT(f.frame, b.starts[h]) << "decoder " << h << " hands over past its start";
            }
            ASSERT_TRUE(handed.insert({f.cell, f.step}).second) << "cell " << f.cell << " step " << f.step;
            ++pictures;
        }
        if (!list.empty() && list.front().cell != h) {
            EXPECT_EQ(seekStart(list.front().frame), seekStart(b.starts[h])) << "decoder " << h;
        }
    }
    for (int c = 0; c < cells; ++c)
        for (std::int64_t i = 0; i < b.steps; ++i)
            ASSERT_EQ(handed.count({c, i}) == 1, b.shown(c, i) >= plan.handedFrom[c]) << "cell " << c << " step " << i;
    EXPECT_LE(plan.bytes, budget);
    EXPECT_GE(plan.bytes, pictures * pictureBytes);
}

int Readers(const BlockFrames& b, const HandOverPlan& plan) {
    int n = 0;
    for (int k = 0; k < static_cast<int>(b.starts.size()); ++k) n += plan.reads(k, b) ? 1 : 0;
    return n;
}

}  // namespace

TEST(HandOverPlan, CellsAfterOneKeyframeTakeTheirFramesFromTheLastOnesDecoder) {
    const BlockFrames b = Block(4, 0, 62, 1);  // all four start within one group of 250
    const Keyframes keys = Keyframes::Every(250);

    // Room for the group only: cells 0 to 2 are handed all their frames, cell 3 reads
    // its own as it plays.
    const std::int64_t group = 3 * 62 * (1000 + 160);
    HandOverPlan plan = PlanHandOver(b, keys, std::vector<std::int64_t>(4, 1000), group);
    ExpectEveryFrameReadOnce(b, plan, keys, 1000, group);
    EXPECT_EQ(plan.handedFrom, (std::vector<std::int64_t>{0, 62, 124, kAll}));
    EXPECT_EQ(plan.handsOver[3].size(), 3u * 62);
    EXPECT_EQ(Readers(b, plan), 1);
    EXPECT_EQ(plan.decodes[3], 186 + 62) << "the group is decoded once";

    // Room for every picture: cell 3 reads its own ahead as well.
    plan = PlanHandOver(b, keys, std::vector<std::int64_t>(4, 1000), kLots);
    ExpectEveryFrameReadOnce(b, plan, keys, 1000, kLots);
    EXPECT_EQ(plan.handsOver[3].size(), 4u * 62);
    EXPECT_EQ(plan.handedFrom[3], 186);

    // No room: every cell reads its own.
    plan = PlanHandOver(b, keys, std::vector<std::int64_t>(4, 1000), group - 1);
    ExpectEveryFrameReadOnce(b, plan, keys, 1000, group - 1);
    EXPECT_EQ(plan.handedFrom, std::vector<std::int64_t>(4, kAll));
    EXPECT_EQ(Readers(b, plan), 4);
}

TEST(HandOverPlan, TheEndOfAStretchPastTheNextKeyframeGoesToTheNextCellsDecoder) {
    // Keyframes every 50: cell 2 (from 124) seeks from 100 and passes frames 116 to
    // 123 of cell 1; frames 100 to 115 would be reached only from keyframe 50.
    const BlockFrames b = Block(4, 0, 62, 1);
    const Keyframes keys = Keyframes::Every(50);
    const std::int64_t budget = (8 + 20) * (1000 + 160);  // the two tails, not cell 0's whole stretch
    const HandOverPlan plan = PlanHandOver(b, keys, std::vector<std::int64_t>(4, 1000), budget);
    ExpectEveryFrameReadOnce(b, plan, keys, 1000, budget);
    EXPECT_EQ(plan.handedFrom[1], 116);
    EXPECT_EQ(plan.handedFrom[2], 166);
    EXPECT_EQ(plan.handsOver[2].front().frame, 116);
    EXPECT_EQ(Readers(b, plan), 4);
}

TEST(HandOverPlan, EveryFrameIsReadOnceWhateverTheSteps) {
    struct Case {
        int cells;
        std::int64_t first, stretch, speed, gop, budgetPictures;
    };
    // Steps that do not divide the stretch read past the next cell's start (62 by 3,
    // 40 by 7), the budget from nothing to every picture, a single keyframe.
    const Case cases[] = {{16, 0, 62, 1, 250, 100000}, {16, 0, 62, 1, 250, 300}, {16, 0, 62, 1, 50, 40},
                          {16, 7, 62, 2, 25, 100000},  {16, 7, 62, 3, 25, 100000}, {9, 3, 40, 7, 12, 100000},
                          {5, 0, 1000, 1, 250, 700},   {5, 0, 1000, 1, 250, 0},    {12, 5, 30, 1, 100000, 200},
                          {2, 0, 1, 1, 250, 100000},   {1, 0, 62, 1, 250, 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cells << " cells of " << c.stretch << " from " << c.first << ", speed "
                                          << c.speed << ", gop " << c.gop << ", " << c.budgetPictures << " pictures");
        const BlockFrames b = Block(c.cells, c.first, c.stretch, c.speed);
        const Keyframes keys = Keyframes::Every(c.gop);
        const std::int64_t budget = c.budgetPictures * (1000 + 160);
        const HandOverPlan plan = PlanHandOver(b, keys, std::vector<std::int64_t>(c.cells, 1000), budget);
        ExpectEveryFrameReadOnce(b, plan, keys, 1000, budget);
        EXPECT_GE(Readers(b, plan), 1);
    }
}

// With the cells' last frames given, a step past a stretch shows the stretch's last
// frame rather than the next cell's first, and the plan still reads each frame once.
TEST(HandOverPlan, StepsPastAStretchShowItsLastFrame) {
    for (const std::int64_t speed : {3, 7, 39}) {
        SCOPED_TRACE(::testing::Message() << "speed " << speed);
        BlockFrames b = Block(9, 3, 40, speed);
        for (const std::int64_t start : b.starts) b.lasts.push_back(start + 39);
        EXPECT_EQ(b.lastShown(0), 42);
        EXPECT_EQ(b.lastShown(8), 3 + 8 * 40 + 39);
        EXPECT_EQ(b.firstStepFrom(0, 43), b.steps) << "no step shows a frame past the stretch";
        EXPECT_EQ(b.firstStepFrom(0, 42), b.steps - 1);
        for (const std::int64_t pictures : {std::int64_t{0}, std::int64_t{30}, std::int64_t{100000}}) {
            const Keyframes keys = Keyframes::Every(12);
            const HandOverPlan plan = PlanHandOver(b, keys, std::vector<std::int64_t>(9, 1000), pictures * 1160);
            ExpectEveryFrameReadOnce(b, plan, keys, 1000, pictures * 1160);
        }
    }
}

TEST(HandOverPlan, UnknownKeyframesOrFallingStartsHandNothingToOthers) {
    const BlockFrames b = Block(4, 0, 62, 1);
    const auto unknown = [](std::int64_t) -> std::int64_t { return -1; };
    HandOverPlan plan = PlanHandOver(b, unknown, std::vector<std::int64_t>(4, 1000), kLots);
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(plan.handsOver[k].size(), 62u) << "each cell still reads its own block ahead";
        EXPECT_EQ(plan.handsOver[k].front().cell, k);
    }
    BlockFrames falling = b;
    std::swap(falling.starts[1], falling.starts[2]);
    plan = PlanHandOver(falling, Keyframes::Every(250), std::vector<std::int64_t>(4, 1000), 62 * 3 * 1160);
    EXPECT_EQ(plan.handedFrom, std::vector<std::int64_t>(4, kAll));
}

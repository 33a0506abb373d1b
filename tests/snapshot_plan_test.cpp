#include <vector>

#include <gtest/gtest.h>

#include "compositor/snapshot_plan.h"

using namespace quiltor;

TEST(SnapshotPlan, SpreadsTheRangeOverTheCells) {
    const struct {
        const char* name;
        double fps;
        std::int64_t frames;
        double begin, end;
        int cols, rows;
        std::vector<std::int64_t> cells;
    } cases[] = {
        {"whole video, 2x2", 25, 1001, 0, 0, 2, 2, {93, 280, 468, 655}},
        {"end shorter than a frame means the last frame", 25, 1001, 0, 0.01, 2, 2, {93, 280, 468, 655}},
        {"1x1 shows the first frame of the range", 25, 1001, 4, 10, 1, 1, {100}},
        {"range beyond the end: every cell shows the last frame", 25, 1001, 100, 200, 2, 2, {1000, 1000, 1000, 1000}},
        {"a range inside the video", 25, 1001, 2, 6, 2, 1, {62, 87}},
        {"3x2 uses two truncating divisions", 10, 600, 0, 0, 3, 2, {41, 124, 207, 291, 374, 457}},
    };
    for (const auto& c : cases) {
        const SnapshotPlan plan = PlanSnapshot(c.fps, c.frames, c.begin, c.end, c.cols, c.rows);
        EXPECT_EQ(plan.cellFrames, c.cells) << c.name;
    }
}

TEST(SnapshotPlan, IntermediateValues) {
    const SnapshotPlan plan = PlanSnapshot(25, 1001, 0, 0, 2, 2);
    EXPECT_EQ(plan.beginFrame, 0);
    EXPECT_EQ(plan.endFrame, 1000);
    EXPECT_EQ(plan.span, 750);
    EXPECT_EQ(plan.start, 93);
}

TEST(SnapshotPlan, LongRecordingsDoNotOverflow) {
    // 48 hours at 60 fps on 25 x 25: span * k exceeds 32 bits.
    const std::int64_t frames = 48LL * 3600 * 60;
    const SnapshotPlan plan = PlanSnapshot(60, frames, 0, 0, 25, 25);
    ASSERT_EQ(plan.cellFrames.size(), 625u);
    for (std::size_t k = 1; k < plan.cellFrames.size(); ++k)
        ASSERT_GT(plan.cellFrames[k], plan.cellFrames[k - 1]) << "cell " << k;
    EXPECT_LT(plan.cellFrames.back(), frames);
}

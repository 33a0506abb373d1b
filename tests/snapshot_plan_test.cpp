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

// A range that starts at or past the video's end shows the last frame in every cell,
// which GridSnapper says; one that starts on the last frame is still inside.
TEST(SnapshotPlan, RangesStartingAtOrPastTheEnd) {
    const struct {
        double fps;
        std::int64_t frames;
        double begin, end;
        bool pastEnd;
    } cases[] = {
        {25, 15000, 600, 1200, true},  // ten minutes from the tenth minute on
        {25, 1001, 100, 200, true},
        {25, 1001, 40.04, 50, true},   // frame 1001 of frames 0 to 1000
        {25, 1001, 40, 50, false},     // frame 1000, the last
        {25, 1001, 0, 0, false},
        {25, 1001, 2, 6, false},
    };
    for (const auto& c : cases) {
        const SnapshotPlan plan = PlanSnapshot(c.fps, c.frames, c.begin, c.end, 2, 2);
        EXPECT_EQ(plan.startsPastEnd, c.pastEnd) << c.begin << " of " << c.frames;
    }
    EXPECT_EQ(PastEndMessage("day.mp4", 600, 1200, 15000, 25),
              "the range begin=600 end=1200 starts at or past the end of the video day.mp4 (15000 frames at 25 frames "
              "a second): every cell shows its last frame");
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

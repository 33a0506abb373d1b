/*
 * Checks PositionInPlan against tables of expected results. From a position p, a plan of start
 * frame, length, block count and cell count, and a cell, it gives a block, a frame, an offset and
 * a stretch start. Each case also checks that the stretch start plus the offset is the frame.
 */
#include <gtest/gtest.h>

#include "compositor/block_plan.h"

using namespace quiltor;

TEST(BlockPlan, TwoBlocksOfFourCells) {
    // C = 4, L = 100, K = 2: blockLen 50; the second block starts at B0 + 200.
    const BlockPlan plan{1000, 100, 2, 4};
    // Case {50, 1, 1, 1250}: p 50 is past one block of 50, so it is block 1 with offset 0, and the
    // frame is 1000 + 1·50·4 + 1·50 = 1250.
    const struct { double p; int cell; int block; double frame; } cases[] = {
        {0, 0, 0, 1000},  {0, 1, 0, 1050},  {0, 3, 0, 1150},  {49, 0, 0, 1049},
        {49, 3, 0, 1199}, {50, 0, 1, 1200}, {50, 1, 1, 1250}, {99, 3, 1, 1399},
    };
    for (const auto& c : cases) {
        const BlockPosition pos = PositionInPlan(c.p, plan, c.cell);
        EXPECT_EQ(pos.block, c.block) << "p " << c.p << " cell " << c.cell;
        EXPECT_DOUBLE_EQ(pos.frame, c.frame) << "p " << c.p << " cell " << c.cell;
        EXPECT_DOUBLE_EQ(pos.stretchStart, c.frame - pos.offset);
    }
}

TEST(BlockPlan, OneBlockIsConsecutiveSegments) {
    // With one block the block length is the whole length of 30, so the cells' stretches follow
    // one another.
    const BlockPlan plan{7, 30, 1, 6};
    for (int cell = 0; cell < 6; ++cell)
        for (int p : {0, 1, 29}) {
            const BlockPosition pos = PositionInPlan(p, plan, cell);
            EXPECT_EQ(pos.block, 0);
            EXPECT_DOUBLE_EQ(pos.frame, 7 + cell * 30 + p) << "cell " << cell << " p " << p;
        }
}

TEST(BlockPlan, FractionalBlockLengthStaysInDoublePrecision) {
    // L = 10, K = 3: blockLen 3.333..., stretches start at fractional frames.
    const BlockPlan plan{0.5, 10, 3, 2};
    const BlockPosition a = PositionInPlan(3.5, plan, 1);
    EXPECT_EQ(a.block, 1);
    EXPECT_DOUBLE_EQ(a.offset, 0);  // trunc(3.5 - 3.333...)
    EXPECT_DOUBLE_EQ(a.frame, 0.5 + 1 * (10.0 / 3) * 2 + 1 * (10.0 / 3) + 0);
    const BlockPosition b = PositionInPlan(9, plan, 0);
    EXPECT_EQ(b.block, 2);
    EXPECT_DOUBLE_EQ(b.offset, 2);  // trunc(9 - 6.666...)
}

/*
 * Finds where position p falls in a block plan: its whole block, the truncated offset into that
 * block, and the frame that offset reaches in cell's stretch.
 */
#include "compositor/block_plan.h"

#include <cmath>

namespace quiltor {

BlockPosition PositionInPlan(double p, const BlockPlan& plan, int cell) {
    const double blockLen = plan.blockLen();
    BlockPosition pos;
    pos.block = static_cast<int>(std::trunc(p / blockLen));
    pos.offset = std::trunc(p - pos.block * blockLen);
    pos.stretchStart = plan.B0 + pos.block * blockLen * plan.C + cell * blockLen;
    pos.frame = pos.stretchStart + pos.offset;
    return pos;
}

}  // namespace quiltor

#pragma once
// Which source frame each cell shows at a step of a played table.
//
// The C x L frames from B0 are cut into K x C stretches of L / K frames; block b
// is stretches b*C .. b*C + C - 1, and stretch i of a block goes to cell i.

namespace quiltor {

struct BlockPlan {
    double B0 = 0;   // first frame of the range
    int L = 0;       // source frames per cell
    int K = 1;       // BLOCKS
    int C = 1;       // cells

    double blockLen() const { return static_cast<double>(L) / K; }
};

struct BlockPosition {
    int block = 0;       // b
    double offset = 0;   // o, frames into the block's stretch
    double frame = 0;    // target frame of the cell, B0 + b*blockLen*C + i*blockLen + o
    double stretchStart = 0;  // the same without the offset
};

// Block position at step position p (0 <= p < L) for cell i, in double precision.
BlockPosition PositionInPlan(double p, const BlockPlan& plan, int cell);

}  // namespace quiltor

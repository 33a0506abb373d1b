#pragma once
// The run of a played table, shared by GridPlayer and GridRenderer so that both
// show the same frames step for step: the frame range and segment length, the
// block plan from the first frame of the range, `Speed` frames read per step, the
// sources moved to the start of their stretch whenever the block changes, and the
// progress percentage.

#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "compositor/block_plan.h"
#include "compositor/cell_slots.h"
#include "compositor/table_layout.h"
#include "compositor/table_params.h"
#include "compositor/video_source.h"

namespace quiltor {

struct PlayPlan {
    double beginFrame = 0;  // bF
    double endFrame = 0;    // eF
    BlockPlan blocks;       // B0 = bF, L frames per cell
    int speed = 1;

    int steps() const {
        return blocks.L > 0 ? static_cast<int>((static_cast<long long>(blocks.L) + speed - 1) / speed) : 0;
    }
};

// Why a table cannot be played beyond the grid limits (a frame step or a block count
// below 1 would never end or divide by zero), or nothing.
std::optional<std::string> CheckPlayLimits(const TableParams& table);

// bF = fps x begin and eF = fps x end in frames; an end of exactly 0 and frames past
// the source become its last frame; L = trunc((eF - bF) / cells), never below 0.
// `speed` must be at least 1 and `blocks` at least 1.
PlayPlan PlanPlay(double fps, double frameCount, double beginSec, double endSec,
                  const TableParams& table);

// Walks the steps pos = 0, Speed, 2 x Speed, ... below L.
class TableStepper {
public:
    explicit TableStepper(const PlayPlan& plan) : plan_(plan) {}

    bool finished() const { return pos_ >= plan_.blocks.L; }
    long long position() const { return pos_; }
    // The step numbers of the progress line: pos / Speed + 1 of the steps made, so a
    // frame step longer than the range still counts its one step.
    int stepNumber() const { return static_cast<int>(pos_ / plan_.speed + 1); }
    int stepTotal() const { return plan_.steps(); }
    // The block of the current step.
    int block() const;
    // Whether the current step begins a block, so the sources must be moved.
    bool blockChanges() const { return block() != lastBlock_; }
    // The steps from the current one to the end of its block.
    long long stepsInBlock() const;
    // Where cell i's source is moved at a block change: the start of its stretch.
    double stretchStart(int cell) const;

    // The percentage to print before the current step, when it goes up: by one at
    // most, when (Speed x 100 x steps so far) / (L - 1) passes it. A one-frame range
    // divides by 1 instead of 0, so it shows 0%.
    std::optional<int> progressBeforeStep();

    // Reads the step's frames in every cell (moving the sources first when the block
    // changes), composes the canvas and moves on to the next step. A step longer than
    // a cell's stretch jumps to the frame it shows; one running past the stretch shows
    // its last frame.
    void step(CellSlots& slots, const TableParams& table, const TableLayout& layout,
              cv::Mat& canvas);
    // Moves on without reading (for tests of the walk itself).
    void advance();

private:
    PlayPlan plan_;
    long long pos_ = 0;  // a huge Speed added to a position below L stays in range
    int lastBlock_ = -1;
    int shownPercent_ = -1;
    long long progress_ = 0;  // Speed x 100 per step
};

}  // namespace quiltor

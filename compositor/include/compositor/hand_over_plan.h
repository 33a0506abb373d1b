#pragma once
// Which frames of a played block one cell's decoder hands to other cells.
//
// A cell placed at its stretch decodes from the keyframe a seek starts at. Where the
// stretches of several cells start after the same keyframe, the decoder placing the
// last of them passes every frame the others show, and the frames at the end of the
// stretch before them: it keeps those at cell size and hands them over, so that each
// frame is decoded once and the other cells' decoders stay still. The pictures
// handed over wait in memory until shown, so a budget bounds them.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace quiltor {

// The frames cells show in one block: cell k shows starts[k] + i x speed + speed - 1
// for the steps i = 0 .. steps - 1 (it reads `speed` frames a step and shows the last),
// but never a frame past lasts[k]: a step running past the cell's stretch shows that
// one (so two steps may show the same frame).
struct BlockFrames {
    std::vector<std::int64_t> starts;  // rising, one per cell
    std::vector<std::int64_t> lasts;   // per cell; empty: no end
    std::int64_t speed = 1;
    std::int64_t steps = 0;

    std::int64_t shown(int cell, std::int64_t step) const {
        const std::int64_t frame = starts[cell] + step * speed + speed - 1;
        return lasts.empty() ? frame : std::min(frame, lasts[cell]);
    }
    std::int64_t lastShown(int cell) const { return shown(cell, steps - 1); }
    // The first step at which cell `cell` shows `from` or a later frame (steps: none).
    std::int64_t firstStepFrom(int cell, std::int64_t from) const;
    // How many of the frames cell `cell` shows lie in [from, to).
    std::int64_t shownIn(int cell, std::int64_t from, std::int64_t to) const;
};

// What holding one picture costs beside its pixels: its list entry and matrix header.
inline constexpr std::int64_t kHeldPictureOverhead = 160;

struct HandedFrame {
    std::int64_t frame = 0;
    int cell = 0;           // the cell that shows it
    std::int64_t step = 0;  // at this step of the block
};

struct HandOverPlan {
    // Per cell: the frames it shows from this one on are handed to it; those before
    // it its own decoder reads. INT64_MAX: it reads all its frames itself.
    std::vector<std::int64_t> handedFrom;
    // Per cell: the frames its decoder hands over on the way to its own stretch,
    // rising; it is placed at the first of them, then reads on.
    std::vector<std::vector<HandedFrame>> handsOver;
    // Per cell: the frames its decoder decodes in the block, from the keyframe it starts at.
    std::vector<std::int64_t> decodes;
    std::int64_t bytes = 0;  // the pictures handed over, all held at once

    // Whether the cell's decoder works in this block: it hands frames over or shows
    // some of its own.
    bool reads(int cell, const BlockFrames& block) const {
        return !handsOver[cell].empty() || block.shown(cell, 0) < handedFrom[cell];
    }
};

// Plans the hand-over for a block. `seekStart(frame)` is the frame a seek to `frame`
// starts decoding at (-1: unknown, and nothing is handed over); `pictureBytes[k]` is
// the size of one of cell k's pictures. Groups of cells sharing a keyframe are taken
// by the frames they save per byte, as long as all they hold fits `budget` bytes.
// Where every picture of the block fits, each decoder also hands its own frames to
// itself: the whole block is read in its first step, and no decoder waits for the
// slowest at every step.
HandOverPlan PlanHandOver(const BlockFrames& block, const std::function<std::int64_t(std::int64_t)>& seekStart,
                          const std::vector<std::int64_t>& pictureBytes, std::int64_t budget);

}  // namespace quiltor

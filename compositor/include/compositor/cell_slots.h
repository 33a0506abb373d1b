#pragma once
// One video source and one pair of buffers per cell of a played table, with the
// parallel loops that open, reposition, compose and release them (one task per cell).

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "compositor/cell_pipeline.h"
#include "compositor/table_layout.h"
#include "compositor/table_params.h"
#include "compositor/video_source.h"

namespace quiltor {

struct BlockFrames;

struct CellSlot {
    std::unique_ptr<VideoSource> source;
    CellBuffers buffers;
    int framesRead = 0;    // frames its source read in the current step
    double nextFrame = 0;  // the frame the source's next read gives, counted by the loops
    // Pictures decoders read ahead for this cell, one per step in the order shown (its
    // own decoder and the one placing the next cells may fill different ones at once);
    // the cell shows them instead of reading from the frame `handedFrom` on.
    std::vector<cv::Mat> handedOver;
    std::size_t handedNext = 0;
    double handedFrom = std::numeric_limits<double>::infinity();
    // Pictures its own decoder read ahead for the next steps, a window at a time, where
    // a block's pictures do not all fit: no step then waits for the slowest cell.
    std::vector<cv::Mat> ahead;
    std::size_t aheadNext = 0;
    long long ownStepsLeft = 0;  // steps of the block whose frames its own decoder has still to read
    // The last frame the cell may show until its source moves again: the end of its
    // stretch, or of the range. A step that would pass it holds this frame instead, so
    // a step running past a cell's share never shows black or the next cell's frames.
    double lastFrame = std::numeric_limits<double>::infinity();
    bool holdsLast = false;  // buffers.frame holds lastFrame's picture
};

// No stretch limit: every step reads its frames one after another.
inline constexpr double kNoStretch = std::numeric_limits<double>::infinity();

class CellSlots {
public:
    explicit CellSlots(SourceFactory factory = MakeVideoSource);
    ~CellSlots();
    CellSlots(const CellSlots&) = delete;
    CellSlots& operator=(const CellSlots&) = delete;

    // Opens `count` sources on `path` in parallel, each with the decoding threads
    // its share of the cores allows; a source that fails stays closed and its cell
    // shows black.
    void openAll(const std::string& path, int count);
    // No cell shows a frame past `lastFrame`, the range's last: a step that would holds
    // that frame (a last cell whose part of the range is shorter than the others').
    // For the sources open and those opened later; moves with a stretch narrow it.
    void endRangeAt(double lastFrame);
    // Sets each cell's source to targetFrame(cell), in parallel, the cells dearest to
    // move (farthest from the keyframe a seek starts at) first.
    void repositionAll(const std::function<double(int)>& targetFrame);
    // Reads `speed` frames per cell (keeping the last) and composes every cell into
    // the canvas, in parallel. A speed of 0 or less reuses each cell's last frame.
    // With `moveTo`, each cell's source is first set to moveTo(cell) in the same task,
    // the cells dearest to move first.
    // A step longer than `stretch` (the frames a cell plays between two moves) jumps
    // to the frame it shows instead of decoding those in between, and past the end of
    // the video it reads nothing at all: a huge step costs no more than a short one.
    // With `moveTo`, a cell's stretch ends `stretch` frames after moveTo(cell): no step
    // shows a frame past it (nor past endRangeAt's frame), the last frame being held.
    // With `moveTo` and the `blockSteps` until the sources move again, cells hand frames
    // over as handOverUpTo allows.
    void composeAll(const TableParams& params, const TableLayout& layout, cv::Mat& canvas,
                    int speed, const std::function<double(int)>& moveTo = {}, double stretch = kNoStretch,
                    long long blockSteps = 0);
    // Lets the cells whose stretches start after one keyframe take their frames from the
    // decoder that places the last of them, holding at most `bytes` of pictures
    // (compositor/hand_over_plan.h), and shares the cores among the decoders that then
    // read. What the budget leaves, the cells use to read their own frames ahead, the
    // whole block or a window of steps at a time. Fewer frames are decoded and no step
    // waits for the slowest cell, but the first step of a block does more of the work:
    // for writing a video, not for showing a table soon. 0 (the default): never.
    void handOverUpTo(std::int64_t bytes) { handOverBudget_ = bytes; }
    void releaseAll();

    // Once *stop is non-zero the loops (all but releaseAll) pass over the cells they
    // have not begun, so a program told to stop is not held up by a long step; a
    // canvas cut short that way is not to be shown or written. Each loop reads the
    // pointer as it begins, so it is set only while no loop runs (by whichever thread
    // drives the loops next; StepsAhead hands them over under its lock).
    void stopWhen(const std::atomic<int>* stop) { stop_ = stop; }

    int count() const { return static_cast<int>(slots_.size()); }
    CellSlot& slot(int k) { return slots_[k]; }

    // What one composeAll does at each cell.
    struct StepWork {
        const TableParams& params;
        const TableLayout& layout;
        cv::Mat& canvas;
        int speed;
        double stretch;
    };

private:
    // The first step of a block whose cells hand frames over (composeAll with moveTo).
    void startBlockHandingOver(const std::vector<double>& targets, const BlockFrames& block,
                               const StepWork& step);

    SourceFactory factory_;
    std::vector<CellSlot> slots_;
    const std::atomic<int>* stop_ = nullptr;
    std::int64_t handOverBudget_ = 0;
    double rangeLast_ = std::numeric_limits<double>::infinity();
    long long aheadSteps_ = 0;  // the window read ahead in this block; 0: none
};

}  // namespace quiltor

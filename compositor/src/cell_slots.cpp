#include "compositor/cell_slots.h"

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <optional>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "compositor/cell_time.h"
#include "compositor/hand_over_plan.h"
#include "compositor/picture_plan.h"

namespace quiltor {

namespace {

using StepWork = CellSlots::StepWork;

// Frame numbers beyond this are past any video and still exact as doubles.
constexpr double kFarPastAnyVideo = 9007199254740992.0;  // 2^53

// The last frame of a stretch of `stretch` frames from `start`, as the sources number
// frames (a fractional target lands on the frame below it): the one before the next
// stretch's first, never before its own first. No stretch: no last frame.
double LastOfStretch(double start, double stretch) {
    if (!std::isfinite(stretch)) return kNoStretch;
    return std::max(std::trunc(start), std::trunc(start + stretch) - 1);
}

void SetLastFrame(CellSlot& slot, double last) {
    if (slot.lastFrame == last) return;
    slot.lastFrame = last;
    slot.holdsLast = false;
}

// The frame the cell shows: the one before its source's next, or the last it may show.
std::int64_t ShownFrame(const CellSlot& slot) {
    return static_cast<std::int64_t>(std::min(std::trunc(slot.nextFrame) - 1, slot.lastFrame));
}

// A step that would pass the cell's last frame shows that frame: read once (on from
// where the source stands when that is near, else by a move), then held.
void HoldLast(CellSlot& slot, int speed, double stretch) {
    const double last = slot.lastFrame;
    const double at = std::trunc(slot.nextFrame);  // the source's next frame, as it holds nothing yet
    slot.nextFrame = std::min(slot.nextFrame + speed, kFarPastAnyVideo);
    if (slot.holdsLast) return;
    VideoSource& source = *slot.source;
    const std::int64_t frames = source.facts().frameCount;
    if (frames > 0 && last >= static_cast<double>(frames)) {
        slot.buffers.frame.release();  // a video cut short: nothing to decode
        return;
    }
    if (at <= last && last - at <= stretch && last - at < INT_MAX) {
        if (last > at) slot.framesRead += source.skipFrames(static_cast<int>(last - at));
    } else {
        source.setPosition(last);
    }
    slot.holdsLast = source.read(slot.buffers.frame);
    if (slot.holdsLast) ++slot.framesRead;
}

// Reads `speed` frames (keeping the last) from the slot's source.
void ReadStep(CellSlot& slot, int speed, double stretch) {
    if (std::trunc(slot.nextFrame) + (speed - 1) > slot.lastFrame) {
        HoldLast(slot, speed, stretch);
        return;
    }
    VideoSource& source = *slot.source;
    if (speed > stretch) {
        // The frames passed over are nobody's to show: go straight to the one shown.
        const double shown = std::min(slot.nextFrame + (speed - 1), kFarPastAnyVideo);
        slot.nextFrame = shown + 1;
        slot.holdsLast = false;
        const std::int64_t frames = source.facts().frameCount;
        if (frames > 0 && shown >= static_cast<double>(frames)) {
            slot.buffers.frame.release();  // past the end: nothing to decode
            return;
        }
        source.setPosition(shown);
        if (source.read(slot.buffers.frame)) {
            ++slot.framesRead;
            slot.holdsLast = std::trunc(shown) == slot.lastFrame;
        }
        return;
    }
    // Frames passed over by the step are not converted, and those nothing refers to
    // not decoded; a failed move means the last read fails too and the cell turns black.
    const double shown = std::trunc(slot.nextFrame) + (speed - 1);
    slot.holdsLast = false;
    if (speed > 1) slot.framesRead += source.skipFrames(speed - 1);
    if (source.read(slot.buffers.frame)) {
        ++slot.framesRead;
        slot.holdsLast = shown == slot.lastFrame;
    }
    slot.nextFrame += speed;
}

// Shows the next of the pictures held for the cell (black when none was read).
void ShowHeld(CellSlot& slot, std::vector<cv::Mat>& pictures, std::size_t& next, int speed) {
    if (next < pictures.size()) slot.buffers.frame = std::move(pictures[next++]);
    else slot.buffers.frame.release();
    slot.nextFrame += speed;
    slot.holdsLast = false;
}

// One task per cell: grain size 1 with the automatic partitioner. Cells not begun
// when *stop turns non-zero are passed over.
template <typename Body>
void ForEachCell(int count, const std::atomic<int>* stop, Body body) {
    tbb::parallel_for(tbb::blocked_range<int>(0, count, 1), [&](const tbb::blocked_range<int>& r) {
        for (int k = r.begin(); k != r.end(); ++k) {
            if (stop && stop->load(std::memory_order_relaxed) != 0) return;
            body(k);
        }
    });
}

// Cells in `order`, each taken by the next free worker: taken dearest first, the
// cells left for the end are the cheap ones, and no core waits long on the last.
template <typename Body>
void ForEachCellInOrder(const std::vector<int>& order, const std::atomic<int>* stop, Body body) {
    const int workers = std::min(static_cast<int>(order.size()), tbb::this_task_arena::max_concurrency());
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < order.size(); i = next++) {
            if (stop && stop->load(std::memory_order_relaxed) != 0) return;
            body(order[i]);
        }
    };
    tbb::task_group group;  // its wait runs workers on this thread too, and passes on their exceptions
    for (int w = 0; w < workers; ++w) group.run(worker);
    group.wait();
}

// Hundreds of decoders opening at once each probe the file with a decoder of their
// own and free it again. By default the C library hands such large blocks back to
// the system and the next decoder gets fresh pages, which the kernel and then FFmpeg
// zero again: kept in the process, they are reused (opening 225 cells took a third
// of the time). The decoders hold their memory while they play anyway.
void KeepFreedDecoderMemory() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the C library's own ceiling for it
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    });
}

// The frames a cell decodes to show `target` first: from the keyframe a seek starts
// at, or on from where its source is when that is nearer; 0 when its source cannot tell.
double MoveCost(CellSlot& slot, double target) {
    if (!slot.source) return 0;
    double from = static_cast<double>(slot.source->seekStart(static_cast<std::int64_t>(target)));
    const double at = std::min(slot.nextFrame, slot.handedFrom);  // a cell handed frames read no further
    if (at <= target && at > from) from = at;
    return from < 0 ? 0 : target - from;
}

// The cells by what moving them to their targets costs, dearest first.
std::vector<int> DearestFirst(std::vector<CellSlot>& slots, const std::vector<double>& targets) {
    std::vector<double> cost(slots.size());
    for (std::size_t k = 0; k < slots.size(); ++k) cost[k] = MoveCost(slots[k], targets[k]);
    std::vector<int> order(slots.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cost[a] > cost[b]; });
    return order;
}

std::vector<double> TargetsOf(int count, const std::function<double(int)>& targetFrame) {
    std::vector<double> targets(count);
    for (int k = 0; k < count; ++k) targets[k] = targetFrame(k);
    return targets;
}

// The frames the cells show in a block from `targets`, or nothing where a target is no
// whole frame (a source rounds those its own way) or a cell has no source.
std::optional<BlockFrames> FramesOfBlock(const std::vector<CellSlot>& slots, const std::vector<double>& targets,
                                         int speed, long long steps) {
    BlockFrames block;
    block.speed = speed;
    block.steps = steps;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (!slots[k].source || !(targets[k] >= 0 && targets[k] < kFarPastAnyVideo) ||
            targets[k] != std::floor(targets[k]))
            return std::nullopt;
        block.starts.push_back(static_cast<std::int64_t>(targets[k]));
        const double last = std::min(slots[k].lastFrame, kFarPastAnyVideo);
        block.lasts.push_back(static_cast<std::int64_t>(last));
    }
    return block;
}

// The most steps a cell's decoder reads ahead at once when the block does not fit.
constexpr long long kAheadSteps = 16;

// Reads the cell's own frames for its next `steps` steps ahead (fewer once *stop turns
// non-zero), at the size its source is set to.
// A step past the cell's last frame shows that frame again, read once.
void ReadAhead(CellSlot& slot, long long steps, int speed, const std::atomic<int>* stop) {
    slot.ahead.assign(static_cast<std::size_t>(steps), cv::Mat());
    slot.aheadNext = 0;
    slot.ownStepsLeft -= steps;
    const double first = std::trunc(slot.nextFrame);
    double at = std::min(first, slot.lastFrame + 1);  // the source's next frame
    for (std::size_t i = 0; i < slot.ahead.size(); ++i) {
        if (stop && stop->load(std::memory_order_relaxed) != 0) return;
        cv::Mat& picture = slot.ahead[i];
        const double shown =
            std::min(first + static_cast<double>(i) * speed + (speed - 1), slot.lastFrame);
        if (shown < at) {
            picture = i > 0 ? slot.ahead[i - 1] : slot.buffers.frame;
            continue;
        }
        if (shown > at) slot.framesRead += slot.source->skipFrames(static_cast<int>(shown - at));
        if (slot.source->read(picture)) ++slot.framesRead;
        at = shown + 1;
    }
}

// Reads the step's frame of cell k (or takes the one held for it) and composes it.
// With `aheadSteps`, a cell that has to read its own frame reads that many steps ahead.
void ReadAndShow(CellSlot& slot, int k, const StepWork& step, long long aheadSteps, const std::atomic<int>* stop) {
    const CellRect rect = step.layout.cell(k);
    if (slot.source) slot.source->setOutputSize(ScaledCellSize(rect, step.params));
    if (step.speed > 0) {
        if (!slot.source) {
            slot.buffers.frame.release();
        } else if (slot.nextFrame + (step.speed - 1) >= slot.handedFrom) {
            ShowHeld(slot, slot.handedOver, slot.handedNext, step.speed);
        } else if (slot.aheadNext < slot.ahead.size() || (aheadSteps > 0 && slot.ownStepsLeft > 0)) {
            if (slot.aheadNext == slot.ahead.size())
                ReadAhead(slot, std::min(aheadSteps, slot.ownStepsLeft), step.speed, stop);
            ShowHeld(slot, slot.ahead, slot.aheadNext, step.speed);
        } else {
            ReadStep(slot, step.speed, step.stretch);
            --slot.ownStepsLeft;
        }
    }
    ComposeCell(slot.buffers, rect, step.params, step.canvas);
    if (step.params.stamp && slot.source && !slot.buffers.frame.empty())
        DrawCellTime(step.canvas, rect, CellTimeText(*slot.source, ShownFrame(slot)));
}

// Places the cell's source at its stretch; on the way it reads the frames it hands to
// other cells, each at the size of the cell that shows it.
// Pictures it has not read when *stop turns non-zero stay empty: a long read ahead
// does not hold up a program told to stop.
void PlaceHandingOver(std::vector<CellSlot>& slots, int k, const std::vector<HandedFrame>& handed,
                      const std::vector<std::int64_t>& firstHandedStep, std::int64_t start, const StepWork& step,
                      const std::atomic<int>* stop) {
    VideoSource& source = *slots[k].source;
    if (handed.empty()) {
        source.setPosition(static_cast<double>(start));
        return;
    }
    source.setPosition(static_cast<double>(handed.front().frame));
    std::int64_t at = handed.front().frame;
    cv::Mat scratch;
    cv::Mat previous;  // the last picture handed over, and its cell
    int previousCell = -1;
    for (const HandedFrame& h : handed) {
        if (stop && stop->load(std::memory_order_relaxed) != 0) return;
        if (h.frame < at && h.cell == previousCell) {
            // A cell holding the last frame of its stretch shows it again.
            slots[h.cell].handedOver[h.step - firstHandedStep[h.cell]] = previous;
            continue;
        }
        if (h.frame > at) slots[k].framesRead += source.skipFrames(static_cast<int>(h.frame - at));
        const cv::Size size = ScaledCellSize(step.layout.cell(h.cell), step.params);
        source.setOutputSize(size);
        cv::Mat picture;
        if (source.read(picture)) ++slots[k].framesRead;
        if (!picture.empty() && (picture.size() != size || picture.type() != CV_8UC3)) {
            cv::Mat scaled;  // held at cell size, whatever the source gives
            ScaleToCell(picture, size, scaled, scratch);
            picture = scaled;
        }
        previous = picture;
        previousCell = h.cell;
        slots[h.cell].handedOver[h.step - firstHandedStep[h.cell]] = std::move(picture);
        at = h.frame + 1;
    }
    if (start > at) slots[k].framesRead += source.skipFrames(static_cast<int>(start - at));
}

}  // namespace

CellSlots::CellSlots(SourceFactory factory) : factory_(std::move(factory)) {}

CellSlots::~CellSlots() { releaseAll(); }

void CellSlots::openAll(const std::string& path, int count) {
    releaseAll();
    slots_.clear();
    slots_.resize(count);
    const int threads = DecoderThreadsEach(count);
    KeepFreedDecoderMemory();
    for (CellSlot& slot : slots_) slot.lastFrame = rangeLast_;
    ForEachCell(count, stop_, [&](int k) {
        slots_[k].source = factory_();
        slots_[k].source->setDecoderThreads(threads);
        slots_[k].source->open(path);
        slots_[k].nextFrame = 0;
    });
}

void CellSlots::endRangeAt(double lastFrame) {
    rangeLast_ = lastFrame;
    for (CellSlot& slot : slots_) SetLastFrame(slot, lastFrame);
}

void CellSlots::repositionAll(const std::function<double(int)>& targetFrame) {
    const std::vector<double> targets = TargetsOf(count(), targetFrame);
    ForEachCellInOrder(DearestFirst(slots_, targets), stop_, [&](int k) {
        if (!slots_[k].source) return;
        SetLastFrame(slots_[k], rangeLast_);
        slots_[k].nextFrame = targets[k];
        slots_[k].source->setPosition(slots_[k].nextFrame);
    });
}

void CellSlots::composeAll(const TableParams& params, const TableLayout& layout, cv::Mat& canvas,
                           int speed, const std::function<double(int)>& moveTo, double stretch,
                           long long blockSteps) {
    const StepWork step{params, layout, canvas, speed, stretch};
    for (CellSlot& slot : slots_) slot.framesRead = 0;
    if (!moveTo) {
        ForEachCell(count(), stop_, [&](int k) { ReadAndShow(slots_[k], k, step, aheadSteps_, stop_); });
        return;
    }

    const std::vector<double> targets = TargetsOf(count(), moveTo);
    aheadSteps_ = 0;
    for (int k = 0; k < count(); ++k) SetLastFrame(slots_[k], std::min(LastOfStretch(targets[k], stretch), rangeLast_));
    for (CellSlot& slot : slots_) {
        slot.handedOver.clear();
        slot.handedNext = 0;
        slot.handedFrom = kNoStretch;
        slot.ahead.clear();
        slot.aheadNext = 0;
        slot.ownStepsLeft = 0;
    }
    if (handOverBudget_ > 0 && speed >= 1 && speed <= stretch && blockSteps > 0) {
        if (const auto block = FramesOfBlock(slots_, targets, speed, blockSteps)) {
            startBlockHandingOver(targets, *block, step);
            return;
        }
    }
    // Moves cost each cell what lies between its keyframe and its target: anything
    // from nothing to a whole group of pictures, so the dearest go first.
    const int threads = DecoderThreadsEach(count());  // as opened, should an earlier block have changed it
    ForEachCellInOrder(DearestFirst(slots_, targets), stop_, [&](int k) {
        CellSlot& slot = slots_[k];
        slot.nextFrame = targets[k];
        if (slot.source) {
            if (handOverBudget_ > 0) slot.source->setDecoderThreads(threads);
            slot.source->setPosition(targets[k]);
        }
        ReadAndShow(slot, k, step, 0, stop_);
    });
}

void CellSlots::startBlockHandingOver(const std::vector<double>& targets, const BlockFrames& block,
                                      const StepWork& step) {
    std::vector<std::int64_t> pictureBytes;
    for (int k = 0; k < count(); ++k)
        pictureBytes.push_back(static_cast<std::int64_t>(ScaledCellSize(step.layout.cell(k), step.params).area()) * 3);
    VideoSource& first = *slots_[0].source;
    const HandOverPlan plan = PlanHandOver(
        block, [&](std::int64_t frame) { return first.seekStart(frame); }, pictureBytes, handOverBudget_);

    // The decoders that read in this block share the cores, the spare ones going to
    // those that decode most, which go first; the others stay still.
    std::vector<CellRun> readers;
    for (int k = 0; k < count(); ++k)
        if (plan.reads(k, block)) readers.push_back({.first = k, .last = k + 1, .cost = plan.decodes[k]});
    const int baseline = DecoderThreadsEach(static_cast<int>(readers.size()));
    ShareDecoderThreads(readers, baseline, DecoderThreadsFixed() ? baseline : UsableCores());
    std::stable_sort(readers.begin(), readers.end(), [](const CellRun& a, const CellRun& b) { return a.cost > b.cost; });
    std::vector<int> order(readers.size());
    std::iota(order.begin(), order.end(), 0);

    std::vector<std::int64_t> firstHandedStep(count());
    std::int64_t windowBytes = 0;  // one step ahead of every cell that reads its own frames
    for (int k = 0; k < count(); ++k) {
        CellSlot& slot = slots_[k];
        slot.nextFrame = targets[k];
        firstHandedStep[k] = block.firstStepFrom(k, plan.handedFrom[k]);
        slot.handedOver.resize(static_cast<std::size_t>(block.steps - firstHandedStep[k]));
        if (plan.handedFrom[k] != std::numeric_limits<std::int64_t>::max())
            slot.handedFrom = static_cast<double>(plan.handedFrom[k]);
        slot.ownStepsLeft = firstHandedStep[k];
        if (slot.ownStepsLeft > 0) windowBytes += pictureBytes[k] + kHeldPictureOverhead;
    }
    // What the hand-over leaves of the budget holds a window of the cells' own frames.
    if (windowBytes > 0) aheadSteps_ = std::min<long long>(kAheadSteps, (handOverBudget_ - plan.bytes) / windowBytes);
    if (aheadSteps_ < 2) aheadSteps_ = 0;
    // A cell's first picture may come from another cell's decoder: those are shown
    // once every decoder is placed.
    const auto showsHanded = [&](int k) { return block.shown(k, 0) >= plan.handedFrom[k]; };
    ForEachCellInOrder(order, stop_, [&](int reader) {
        const int k = readers[reader].first;
        CellSlot& slot = slots_[k];
        slot.source->setDecoderThreads(readers[reader].threads);
        PlaceHandingOver(slots_, k, plan.handsOver[k], firstHandedStep, block.starts[k], step, stop_);
        if (!showsHanded(k)) ReadAndShow(slot, k, step, aheadSteps_, stop_);
    });
    if (stop_ && stop_->load() != 0) return;
    ForEachCell(count(), stop_, [&](int k) {
        if (showsHanded(k)) ReadAndShow(slots_[k], k, step, aheadSteps_, stop_);
    });
}

void CellSlots::releaseAll() {
    ForEachCell(count(), nullptr, [&](int k) {
        if (slots_[k].source) slots_[k].source->release();
    });
}

}  // namespace quiltor

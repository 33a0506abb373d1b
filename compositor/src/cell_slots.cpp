#include "compositor/cell_slots.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <numeric>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "compositor/cell_time.h"

namespace quiltor {

namespace {

// Frame numbers beyond this are past any video and still exact as doubles.
constexpr double kFarPastAnyVideo = 9007199254740992.0;  // 2^53

// Reads `speed` frames (keeping the last) from the slot's source.
void ReadStep(CellSlot& slot, int speed, double stretch) {
    VideoSource& source = *slot.source;
    if (speed > stretch) {
        // The frames passed over are nobody's to show: go straight to the one shown.
        const double shown = std::min(slot.nextFrame + (speed - 1), kFarPastAnyVideo);
        slot.nextFrame = shown + 1;
        const std::int64_t frames = source.facts().frameCount;
        if (frames > 0 && shown >= static_cast<double>(frames)) {
            slot.buffers.frame.release();  // past the end: nothing to decode
            return;
        }
        source.setPosition(shown);
        if (source.read(slot.buffers.frame)) ++slot.framesRead;
        return;
    }
    // Frames passed over by the step are not converted, and those nothing refers to
    // not decoded; a failed move means the last read fails too and the cell turns black.
    if (speed > 1) slot.framesRead += source.skipFrames(speed - 1);
    if (source.read(slot.buffers.frame)) ++slot.framesRead;
    slot.nextFrame += speed;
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
    if (slot.nextFrame <= target && slot.nextFrame > from) from = slot.nextFrame;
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

}  // namespace

CellSlots::CellSlots(SourceFactory factory) : factory_(std::move(factory)) {}

CellSlots::~CellSlots() { releaseAll(); }

void CellSlots::openAll(const std::string& path, int count) {
    releaseAll();
    slots_.clear();
    slots_.resize(count);
    const int threads = DecoderThreadsEach(count);
    KeepFreedDecoderMemory();
    ForEachCell(count, stop_, [&](int k) {
        slots_[k].source = factory_();
        slots_[k].source->setDecoderThreads(threads);
        slots_[k].source->open(path);
        slots_[k].nextFrame = 0;
    });
}

void CellSlots::repositionAll(const std::function<double(int)>& targetFrame) {
    const std::vector<double> targets = TargetsOf(count(), targetFrame);
    ForEachCellInOrder(DearestFirst(slots_, targets), stop_, [&](int k) {
        if (!slots_[k].source) return;
        slots_[k].nextFrame = targets[k];
        slots_[k].source->setPosition(slots_[k].nextFrame);
    });
}

void CellSlots::composeAll(const TableParams& params, const TableLayout& layout, cv::Mat& canvas,
                           int speed, const std::function<double(int)>& moveTo, double stretch) {
    // Moves cost each cell what lies between its keyframe and its target: anything
    // from nothing to a whole group of pictures, so the dearest go first.
    const std::vector<double> targets = moveTo ? TargetsOf(count(), moveTo) : std::vector<double>{};
    const auto composeCell = [&](int k) {
        CellSlot& slot = slots_[k];
        slot.framesRead = 0;
        if (slot.source) {
            if (moveTo) {
                slot.nextFrame = targets[k];
                slot.source->setPosition(slot.nextFrame);
            }
            slot.source->setOutputSize(ScaledCellSize(layout.cell(k), params));
        }
        if (speed > 0) {
            if (slot.source)
                ReadStep(slot, speed, stretch);
            else
                slot.buffers.frame.release();
        }
        ComposeCell(slot.buffers, layout.cell(k), params, canvas);
        // The frame shown is the one before the source's next.
        if (params.stamp && slot.source && !slot.buffers.frame.empty())
            DrawCellTime(canvas, layout.cell(k), CellTimeText(*slot.source, static_cast<std::int64_t>(slot.nextFrame) - 1));
    };
    if (moveTo) ForEachCellInOrder(DearestFirst(slots_, targets), stop_, composeCell);
    else ForEachCell(count(), stop_, composeCell);
}

void CellSlots::releaseAll() {
    ForEachCell(count(), nullptr, [&](int k) {
        if (slots_[k].source) slots_[k].source->release();
    });
}

}  // namespace quiltor

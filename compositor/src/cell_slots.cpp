#include "compositor/cell_slots.h"

#include <algorithm>
#include <cstdint>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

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
    // Frames passed over by the step are not converted; a failed move means the last
    // read fails too and the cell turns black.
    for (int s = 0; s + 1 < speed; ++s)
        if (source.skip()) ++slot.framesRead;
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

}  // namespace

CellSlots::CellSlots(SourceFactory factory) : factory_(std::move(factory)) {}

CellSlots::~CellSlots() { releaseAll(); }

void CellSlots::openAll(const std::string& path, int count) {
    releaseAll();
    slots_.clear();
    slots_.resize(count);
    const int threads = DecoderThreadsEach(count);
    ForEachCell(count, stop_, [&](int k) {
        slots_[k].source = factory_();
        slots_[k].source->setDecoderThreads(threads);
        slots_[k].source->open(path);
        slots_[k].nextFrame = 0;
    });
}

void CellSlots::repositionAll(const std::function<double(int)>& targetFrame) {
    ForEachCell(count(), stop_, [&](int k) {
        if (!slots_[k].source) return;
        slots_[k].nextFrame = targetFrame(k);
        slots_[k].source->setPosition(slots_[k].nextFrame);
    });
}

void CellSlots::composeAll(const TableParams& params, const TableLayout& layout, cv::Mat& canvas,
                           int speed, const std::function<double(int)>& moveTo, double stretch) {
    ForEachCell(count(), stop_, [&](int k) {
        CellSlot& slot = slots_[k];
        slot.framesRead = 0;
        if (slot.source) {
            if (moveTo) {
                slot.nextFrame = moveTo(k);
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
    });
}

void CellSlots::releaseAll() {
    ForEachCell(count(), nullptr, [&](int k) {
        if (slots_[k].source) slots_[k].source->release();
    });
}

}  // namespace quiltor

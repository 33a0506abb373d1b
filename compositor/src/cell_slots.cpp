#include "compositor/cell_slots.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace quiltor {

namespace {

// One task per cell: grain size 1 with the automatic partitioner.
template <typename Body>
void ForEachCell(int count, Body body) {
    tbb::parallel_for(tbb::blocked_range<int>(0, count, 1), [&](const tbb::blocked_range<int>& r) {
        for (int k = r.begin(); k != r.end(); ++k) body(k);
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
    ForEachCell(count, [&](int k) {
        slots_[k].source = factory_();
        slots_[k].source->setDecoderThreads(threads);
        slots_[k].source->open(path);
    });
}

void CellSlots::repositionAll(const std::function<double(int)>& targetFrame) {
    ForEachCell(count(), [&](int k) {
        if (slots_[k].source) slots_[k].source->setPosition(targetFrame(k));
    });
}

void CellSlots::composeAll(const TableParams& params, const TableLayout& layout, cv::Mat& canvas,
                           int speed, const std::function<double(int)>& moveTo) {
    ForEachCell(count(), [&](int k) {
        CellSlot& slot = slots_[k];
        slot.framesRead = 0;
        if (slot.source) {
            if (moveTo) slot.source->setPosition(moveTo(k));
            slot.source->setOutputSize(ScaledCellSize(layout.cell(k), params));
        }
        if (speed > 0) {
            // Frames passed over by the step are not converted; a failed move means
            // the last read fails too and the cell turns black.
            for (int s = 0; s + 1 < speed; ++s)
                if (slot.source && slot.source->skip()) ++slot.framesRead;
            if (slot.source && slot.source->read(slot.buffers.frame))
                ++slot.framesRead;
            else
                slot.buffers.frame.release();
        }
        ComposeCell(slot.buffers, layout.cell(k), params, canvas);
    });
}

void CellSlots::releaseAll() {
    ForEachCell(count(), [&](int k) {
        if (slots_[k].source) slots_[k].source->release();
    });
}

}  // namespace quiltor

#include "compositor/picture_composer.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "compositor/cell_pipeline.h"
#include "compositor/cell_time.h"

namespace quiltor {

namespace {

// Composes cells [first, last) with one decoder of its own, in cell order.
void ComposeRun(const std::string& path, const std::vector<std::int64_t>& cellFrames, int first,
                int last, const TableParams& params, const TableLayout& layout, cv::Mat& canvas,
                const SourceFactory& factory, int decoderThreads, std::vector<std::uint8_t>& read) {
    auto source = factory();
    source->setDecoderThreads(decoderThreads);
    source->open(path);
    CellBuffers buffers;
    std::int64_t shown = -1;  // frame now in buffers.frame, -1 for none
    for (int k = first; k < last; ++k) {
        const std::int64_t target = cellFrames[k];
        // The frame is scaled while it is decoded; a repeat for a cell of another
        // size is read again, so the picture does not depend on how cells are shared.
        const cv::Size size = ScaledCellSize(layout.cell(k), params);
        source->setOutputSize(size);
        if (target != shown || buffers.frame.empty() || buffers.frame.size() != size) {
            // The next frame in the file needs no seek.
            if (shown < 0 || target != shown + 1) source->setPosition(static_cast<double>(target));
            shown = source->read(buffers.frame) ? target : -1;
        }
        read[k] = shown == target && !buffers.frame.empty();
        ComposeCell(buffers, layout.cell(k), params, canvas);
        if (params.stamp && read[k]) DrawCellTime(canvas, layout.cell(k), CellTimeText(*source, target));
    }
    source->release();
}

}  // namespace

std::vector<bool> ComposePicture(const std::string& path, const std::vector<std::int64_t>& cellFrames,
                                 const TableParams& params, const TableLayout& layout, cv::Mat& canvas,
                                 int workers, const SourceFactory& factory) {
    const int cells = static_cast<int>(cellFrames.size());
    if (cells == 0) return {};
    if (workers <= 0) workers = UsableCores();
    workers = std::min(workers, cells);
    const int threadsEach = DecoderThreadsEach(workers);
    std::vector<std::uint8_t> read(cells, 0);  // bytes: the workers set their own cells at once

    // Contiguous runs keep neighbouring frames with one decoder, so a run can often
    // read on instead of seeking.
    tbb::parallel_for(tbb::blocked_range<int>(0, workers, 1), [&](const tbb::blocked_range<int>& r) {
        for (int w = r.begin(); w != r.end(); ++w) {
            const int first = static_cast<int>(static_cast<std::int64_t>(cells) * w / workers);
            const int last = static_cast<int>(static_cast<std::int64_t>(cells) * (w + 1) / workers);
            ComposeRun(path, cellFrames, first, last, params, layout, canvas, factory, threadsEach, read);
        }
    });
    return std::vector<bool>(read.begin(), read.end());
}

}  // namespace quiltor

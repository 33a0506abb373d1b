#include "compositor/picture_composer.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "compositor/cell_pipeline.h"
#include "compositor/cell_time.h"
#include "compositor/picture_plan.h"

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
    std::vector<std::uint8_t> read(cells, 0);  // bytes: the workers set their own cells at once

    // Where a seek to each cell starts decoding, to plan reading on against seeking.
    std::vector<std::int64_t> seekStarts(cells, -1);
    {
        auto source = factory();
        if (source->open(path))
            for (int k = 0; k < cells; ++k) seekStarts[k] = source->seekStart(cellFrames[k]);
    }
    const std::vector<CellRun> runs = PlanPictureRuns(cellFrames, seekStarts, workers, UsableCores());
    workers = std::min(workers, static_cast<int>(runs.size()));
    // QUILTOR_DECODER_THREADS fixes every decoder's count, for measuring the plan's choice.
    const int fixedThreads = DecoderThreadsFixed() ? DecoderThreadsEach(1) : 0;

    // The slowest runs first, each taken by the next free worker.
    tbb::task_arena arena(workers);
    arena.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, static_cast<int>(runs.size()), 1),
            [&](const tbb::blocked_range<int>& r) {
                for (int i = r.begin(); i != r.end(); ++i)
                    ComposeRun(path, cellFrames, runs[i].first, runs[i].last, params, layout, canvas, factory,
                               fixedThreads > 0 ? fixedThreads : runs[i].threads, read);
            },
            tbb::simple_partitioner());
    });
    return std::vector<bool>(read.begin(), read.end());
}

}  // namespace quiltor

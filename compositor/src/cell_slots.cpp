#include "compositor/cell_slots.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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

// Reads `speed` frames from `next` on (keeping the last in `frame`) and moves `next`
// past them; returns the frames read.
int ReadStep(VideoSource& source, double& next, cv::Mat& frame, int speed, double stretch) {
    if (speed > stretch) {
        // The frames passed over are nobody's to show: go straight to the one shown.
        const double shown = std::min(next + (speed - 1), kFarPastAnyVideo);
        next = shown + 1;
        const std::int64_t frames = source.facts().frameCount;
        if (frames > 0 && shown >= static_cast<double>(frames)) {
            frame.release();  // past the end: nothing to decode
            return 0;
        }
        source.setPosition(shown);
        return source.read(frame) ? 1 : 0;
    }
    // Frames passed over by the step are not converted, and those nothing refers to
    // not decoded; a failed move means the last read fails too and the cell turns black.
    int read = speed > 1 ? source.skipFrames(speed - 1) : 0;
    if (source.read(frame)) ++read;
    next += speed;
    return read;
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

// Each cell in `order` composed once by the next free worker; a worker that finds none
// left to begin reads ahead, one frame at a time, for cells already composed, until
// the last cell is composed. `readAhead(cell)` reads one step ahead and tells whether
// the cell has room for more; `hasRoom(cell)` whether it may read ahead at all.
template <typename Compose, typename ReadOne, typename HasRoom>
void ComposeReadingAhead(const std::vector<int>& order, const std::atomic<int>* stop, Compose compose,
                         ReadOne readAhead, HasRoom hasRoom) {
    const std::size_t count = order.size();
    const int workers = std::min(static_cast<int>(count), tbb::this_task_arena::max_concurrency());
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t composed = 0;   // cells composed in this step
    std::deque<int> readable;   // composed cells with room to read ahead
    const auto stopped = [&] { return stop && stop->load(std::memory_order_relaxed) != 0; };
    const auto worker = [&] {
        while (!stopped()) {
            if (const std::size_t i = next++; i < count) {
                const int cell = order[i];
                compose(cell);
                const bool room = hasRoom(cell);
                {
                    std::lock_guard lock(mutex);
                    ++composed;
                    if (room) readable.push_back(cell);
                }
                changed.notify_all();
                continue;
            }
            int cell = -1;
            {
                std::unique_lock lock(mutex);
                // Waits in short turns: a stop does not notify.
                while (composed < count && readable.empty() && !stopped())
                    changed.wait_for(lock, std::chrono::milliseconds(2));
                if (composed == count || readable.empty()) return;
                cell = readable.front();
                readable.pop_front();
            }
            if (readAhead(cell)) {
                std::lock_guard lock(mutex);
                if (composed < count) readable.push_back(cell);  // the others' turn first
            }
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

// The frames read for a cell's next steps, oldest first, and what they were read with:
// another speed, stretch or size makes them useless.
struct CellSlots::ReadAhead {
    struct Step {
        cv::Mat frame;
        int framesRead = 0;
        double nextFrame = 0;  // the source's next frame after it
    };
    std::deque<Step> steps;
    std::vector<cv::Mat> spare;  // buffers of steps shown, for the next reads
    int speed = 0;
    double stretch = 0;
    cv::Size size;

    bool readWith(int s, double st, cv::Size z) const { return speed == s && stretch == st && size == z; }
    void forget() {
        for (Step& step : steps) spare.push_back(std::move(step.frame));
        steps.clear();
    }
};

CellSlots::CellSlots(SourceFactory factory) : factory_(std::move(factory)) {}

CellSlots::~CellSlots() { releaseAll(); }

void CellSlots::openAll(const std::string& path, int count) {
    releaseAll();
    slots_.clear();
    slots_.resize(count);
    ahead_.clear();
    ahead_.resize(count);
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
        ahead_[k].forget();
        slots_[k].nextFrame = targets[k];
        slots_[k].source->setPosition(slots_[k].nextFrame);
    });
}

void CellSlots::composeAll(const TableParams& params, const TableLayout& layout, cv::Mat& canvas,
                           int speed, const std::function<double(int)>& moveTo, double stretch, int readAhead) {
    // Moves cost each cell what lies between its keyframe and its target: anything
    // from nothing to a whole group of pictures, so the dearest go first.
    const std::vector<double> targets = moveTo ? TargetsOf(count(), moveTo) : std::vector<double>{};
    const auto composeCell = [&](int k) {
        CellSlot& slot = slots_[k];
        slot.framesRead = 0;
        const cv::Size size = ScaledCellSize(layout.cell(k), params);
        if (slot.source) {
            if (moveTo) {
                ahead_[k].forget();
                slot.nextFrame = targets[k];
                slot.source->setPosition(slot.nextFrame);
            }
            slot.source->setOutputSize(size);
        }
        if (speed > 0) {
            if (!slot.source)
                slot.buffers.frame.release();
            else if (!takeReadAhead(k, speed, stretch, size))
                slot.framesRead = ReadStep(*slot.source, slot.nextFrame, slot.buffers.frame, speed, stretch);
        }
        ComposeCell(slot.buffers, layout.cell(k), params, canvas);
        // The frame shown is the one before the source's next.
        if (params.stamp && slot.source && !slot.buffers.frame.empty())
            DrawCellTime(canvas, layout.cell(k), CellTimeText(*slot.source, static_cast<std::int64_t>(slot.nextFrame) - 1));
    };
    std::vector<int> order;
    if (moveTo) {
        order = DearestFirst(slots_, targets);
    } else if (readAhead > 0) {
        order.resize(slots_.size());
        std::iota(order.begin(), order.end(), 0);
    }
    if (readAhead > 0 && speed > 0) {
        ComposeReadingAhead(
            order, stop_, composeCell,
            [&](int k) { return readOneAhead(k, speed, stretch, ScaledCellSize(layout.cell(k), params), readAhead); },
            [&](int k) { return slots_[k].source && static_cast<int>(ahead_[k].steps.size()) < readAhead; });
    } else if (moveTo) {
        ForEachCellInOrder(order, stop_, composeCell);
    } else {
        ForEachCell(count(), stop_, composeCell);
    }
}

// Shows the oldest step read ahead for cell k, when there is one read the same way.
// Steps read another way are forgotten and the source is put back.
bool CellSlots::takeReadAhead(int k, int speed, double stretch, cv::Size size) {
    CellSlot& slot = slots_[k];
    ReadAhead& ahead = ahead_[k];
    if (ahead.steps.empty()) return false;
    if (!ahead.readWith(speed, stretch, size)) {
        ahead.forget();
        slot.source->setPosition(slot.nextFrame);
        return false;
    }
    ReadAhead::Step& step = ahead.steps.front();
    std::swap(slot.buffers.frame, step.frame);
    slot.framesRead = step.framesRead;
    slot.nextFrame = step.nextFrame;
    ahead.spare.push_back(std::move(step.frame));
    ahead.steps.pop_front();
    return true;
}

// Reads cell k's next step ahead; whether it has room for one more.
bool CellSlots::readOneAhead(int k, int speed, double stretch, cv::Size size, int readAhead) {
    CellSlot& slot = slots_[k];
    ReadAhead& ahead = ahead_[k];
    if (!slot.source || static_cast<int>(ahead.steps.size()) >= readAhead) return false;
    if (ahead.steps.empty()) {
        ahead.speed = speed;
        ahead.stretch = stretch;
        ahead.size = size;
    } else if (!ahead.readWith(speed, stretch, size)) {
        return false;
    }
    ReadAhead::Step step;
    if (!ahead.spare.empty()) {
        step.frame = std::move(ahead.spare.back());
        ahead.spare.pop_back();
    }
    step.nextFrame = ahead.steps.empty() ? slot.nextFrame : ahead.steps.back().nextFrame;
    step.framesRead = ReadStep(*slot.source, step.nextFrame, step.frame, speed, stretch);
    ahead.steps.push_back(std::move(step));
    return static_cast<int>(ahead.steps.size()) < readAhead;
}

void CellSlots::dropReadAhead() {
    for (int k = 0; k < count(); ++k) {
        if (ahead_[k].steps.empty()) continue;
        ahead_[k].forget();
        if (slots_[k].source) slots_[k].source->setPosition(slots_[k].nextFrame);
    }
}

void CellSlots::releaseAll() {
    for (ReadAhead& ahead : ahead_) ahead.forget();
    ForEachCell(count(), nullptr, [&](int k) {
        if (slots_[k].source) slots_[k].source->release();
    });
}

}  // namespace quiltor

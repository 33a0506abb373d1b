#include "compositor/picture_plan.h"

#include <algorithm>
#include <cmath>

namespace quiltor {

namespace {

// The model is good to about a tenth: a cut that decodes frames again is not tried for less.
constexpr double kModelSlack = 1.1;

double RunTime(const CellRun& run) { return static_cast<double>(run.cost) / FrameThreadSpeedUp(run.threads); }

std::vector<CellRun>::iterator Slowest(std::vector<CellRun>& runs) {
    return std::max_element(runs.begin(), runs.end(),
                            [](const CellRun& a, const CellRun& b) { return RunTime(a) < RunTime(b); });
}

// The cores shared among the decoders that work at once.
int BaselineThreads(int cores, int workers, std::size_t runs) {
    const int atOnce = std::max(1, std::min(workers, static_cast<int>(runs)));
    return std::max(1, cores / atOnce);
}

}  // namespace

double FrameThreadSpeedUp(int threads) {
    return std::sqrt(static_cast<double>(std::clamp(threads, 1, kUsefulDecoderThreads)));
}

double FrameThreadWork(int threads) { return 1.0 + 0.15 * (std::max(1, threads) - 1); }

double PictureTime(const std::vector<CellRun>& runs, int cores) {
    double slowest = 0;
    for (const CellRun& r : runs) slowest = std::max(slowest, RunTime(r));
    return std::max(slowest, SharedTime(runs, cores));
}

double SharedTime(const std::vector<CellRun>& runs, int cores) {
    double total = 0;
    for (const CellRun& r : runs) total += static_cast<double>(r.cost) * FrameThreadWork(r.threads);
    return total / std::max(1, cores);
}

void ShareDecoderThreads(std::vector<CellRun>& runs, int baseline, int cores) {
    if (runs.empty()) return;
    cores = std::max(1, cores);
    for (CellRun& r : runs) r.threads = std::clamp(baseline, 1, cores);
    for (;;) {
        const auto slowest = Slowest(runs);
        if (slowest->threads >= std::min(cores, kUsefulDecoderThreads) || RunTime(*slowest) <= SharedTime(runs, cores))
            break;
        ++slowest->threads;
    }
}

std::vector<CellRun> PlanPictureRuns(const std::vector<std::int64_t>& frames,
                                     const std::vector<std::int64_t>& seekStarts, int workers, int cores) {
    const int cells = static_cast<int>(frames.size());
    if (cells == 0) return {};
    workers = std::clamp(workers, 1, cells);
    cores = std::max(1, cores);
    std::vector<CellRun> runs;
    const bool known = seekStarts.size() == frames.size() &&
                       std::none_of(seekStarts.begin(), seekStarts.end(), [](std::int64_t s) { return s < 0; });
    if (!known) {
        for (int w = 0; w < workers; ++w) {
            const int first = static_cast<int>(static_cast<std::int64_t>(cells) * w / workers);
            const int last = static_cast<int>(static_cast<std::int64_t>(cells) * (w + 1) / workers);
            if (first < last) runs.push_back({first, last, 0});
        }
        ShareDecoderThreads(runs, BaselineThreads(cores, workers, runs.size()), cores);
        return runs;
    }

    // Frames decoded to show cell k after a seek, and after cell k - 1 in the same run.
    std::vector<std::int64_t> seekCost(cells), joinCost(cells);
    for (int k = 0; k < cells; ++k) {
        seekCost[k] = frames[k] - std::min(seekStarts[k], frames[k]) + 1;
        joinCost[k] = seekCost[k];
        if (k == 0) continue;
        const std::int64_t gap = frames[k] - frames[k - 1];
        if (gap == 0) joinCost[k] = 0;
        else if (gap > 0 && seekStarts[k] <= frames[k - 1]) joinCost[k] = std::min(gap, seekCost[k]);
    }
    std::vector<std::int64_t> joined(cells + 1, 0);  // joined[k]: joinCost of cells before k
    for (int k = 0; k < cells; ++k) joined[k + 1] = joined[k] + joinCost[k];
    const auto costOf = [&](int first, int last) { return seekCost[first] + joined[last] - joined[first + 1]; };

    // Cut wherever a seek costs no more than reading on.
    int first = 0;
    for (int k = 1; k <= cells; ++k)
        if (k == cells || joinCost[k] >= seekCost[k]) {
            runs.push_back({first, k, costOf(first, k)});
            first = k;
        }
    ShareDecoderThreads(runs, BaselineThreads(cores, workers, runs.size()), cores);

    // While the slowest run, with its threads, takes clearly longer than the frames
    // shared over the cores, cut it where its halves come out most even if that
    // shortens the picture with the threads shared again. One decoder alone gains nothing.
    for (int guard = 0; workers > 1 && guard < cells; ++guard) {
        const auto slowest = Slowest(runs);
        if (slowest->last - slowest->first < 2 || RunTime(*slowest) <= kModelSlack * SharedTime(runs, cores))
            break;
        int bestCut = -1;
        std::int64_t bestMax = slowest->cost;
        for (int k = slowest->first + 1; k < slowest->last; ++k) {
            const std::int64_t larger = std::max(costOf(slowest->first, k), costOf(k, slowest->last));
            if (larger < bestMax) {
                bestMax = larger;
                bestCut = k;
            }
        }
        if (bestCut < 0) break;
        std::vector<CellRun> cut = runs;
        CellRun& whole = cut[static_cast<std::size_t>(slowest - runs.begin())];
        const int last = whole.last;
        whole = {whole.first, bestCut, costOf(whole.first, bestCut)};
        cut.push_back({bestCut, last, costOf(bestCut, last)});
        ShareDecoderThreads(cut, BaselineThreads(cores, workers, cut.size()), cores);
        if (PictureTime(cut, cores) >= PictureTime(runs, cores)) break;
        runs = std::move(cut);
    }
    std::stable_sort(runs.begin(), runs.end(), [](const CellRun& a, const CellRun& b) { return RunTime(a) > RunTime(b); });
    return runs;
}

}  // namespace quiltor

#include "compositor/picture_plan.h"

#include <algorithm>

namespace quiltor {

namespace {

// A run may hold this much more than an equal share before it is cut where a cut costs.
constexpr double kShareSlack = 1.25;

}  // namespace

std::vector<CellRun> PlanPictureRuns(const std::vector<std::int64_t>& frames,
                                     const std::vector<std::int64_t>& seekStarts, int workers) {
    const int cells = static_cast<int>(frames.size());
    if (cells == 0) return {};
    workers = std::clamp(workers, 1, cells);
    std::vector<CellRun> runs;
    const bool known = seekStarts.size() == frames.size() &&
                       std::none_of(seekStarts.begin(), seekStarts.end(), [](std::int64_t s) { return s < 0; });
    if (!known) {
        for (int w = 0; w < workers; ++w) {
            const int first = static_cast<int>(static_cast<std::int64_t>(cells) * w / workers);
            const int last = static_cast<int>(static_cast<std::int64_t>(cells) * (w + 1) / workers);
            if (first < last) runs.push_back({first, last, 0});
        }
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

    // Cut the dearest run while it holds more than its share, where the two halves
    // come out most even.
    for (int guard = 0; guard < cells; ++guard) {
        std::int64_t total = 0;
        for (const CellRun& r : runs) total += r.cost;
        const auto dearest = std::max_element(runs.begin(), runs.end(),
                                              [](const CellRun& a, const CellRun& b) { return a.cost < b.cost; });
        if (dearest->last - dearest->first < 2 ||
            static_cast<double>(dearest->cost) <= kShareSlack * static_cast<double>(total) / workers)
            break;
        int bestCut = -1;
        std::int64_t bestMax = dearest->cost;
        for (int k = dearest->first + 1; k < dearest->last; ++k) {
            const std::int64_t larger = std::max(costOf(dearest->first, k), costOf(k, dearest->last));
            if (larger < bestMax) {
                bestMax = larger;
                bestCut = k;
            }
        }
        if (bestCut < 0) break;
        const CellRun whole = *dearest;
        *dearest = {whole.first, bestCut, costOf(whole.first, bestCut)};
        runs.push_back({bestCut, whole.last, costOf(bestCut, whole.last)});
    }
    std::stable_sort(runs.begin(), runs.end(), [](const CellRun& a, const CellRun& b) { return a.cost > b.cost; });
    return runs;
}

}  // namespace quiltor

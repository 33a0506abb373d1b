#include "compositor/hand_over_plan.h"

#include <algorithm>
#include <limits>

namespace quiltor {

namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// The first frame at or after `key` whose seek starts at `key` (a seek aims a little
// before its target, so the frames just after a keyframe start at the one before).
// seekStart rises with the frame, and seekStart(upTo) is `key`.
std::int64_t FirstFrameSeekingFrom(std::int64_t key, std::int64_t upTo,
                                   const std::function<std::int64_t(std::int64_t)>& seekStart) {
    std::int64_t lo = key, hi = upTo;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (seekStart(mid) >= key) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// Cells [first, head] whose seeks start at one keyframe; the head's decoder can hand
// over what it passes from `from` on.
struct Group {
    int first = 0;
    int head = 0;
    std::int64_t from = 0;
    bool tail = false;           // the cell before the group takes the end of its frames
    std::vector<int> members;    // cells before the head that take all their frames
    double saved = 0;            // frames no longer decoded
    std::int64_t bytes = 0;
};

// The groups of cells whose seeks start at one keyframe and that hand frames over;
// none where the starts do not rise or a seek start is unknown.
std::vector<Group> GroupsHandingOver(const BlockFrames& block, const std::function<std::int64_t(std::int64_t)>& seekStart,
                                     const std::vector<std::int64_t>& pictureBytes) {
    const int cells = static_cast<int>(block.starts.size());
    std::vector<std::int64_t> key(cells);
    for (int k = 0; k < cells; ++k) {
        if (k > 0 && block.starts[k] <= block.starts[k - 1]) return {};
        key[k] = block.starts[k] < 0 ? -1 : seekStart(block.starts[k]);
        if (key[k] < 0 || key[k] > block.starts[k]) return {};
    }
    // A cell takes frames only where the frames it shows stay before the next cell's
    // start (a step that does not divide the stretch reads past it).
    const auto endsBeforeNext = [&](int k) { return block.lastShown(k) < block.starts[k + 1]; };
    std::vector<Group> groups;
    for (int first = 0; first < cells;) {
        Group g;
        g.first = first;
        g.head = first;
        while (g.head + 1 < cells && key[g.head + 1] == key[first]) ++g.head;
        g.from = FirstFrameSeekingFrom(key[first], block.starts[first], seekStart);
        if (first > 0 && endsBeforeNext(first - 1)) {
            const std::int64_t n = block.shownIn(first - 1, g.from, block.starts[first]);
            if (n > 0) {
                g.tail = true;
                g.saved += static_cast<double>(n) * static_cast<double>(block.speed);
                g.bytes += n * (pictureBytes[first - 1] + kHeldPictureOverhead);
            }
        }
        for (int j = first; j < g.head; ++j) {
            if (!endsBeforeNext(j)) continue;
            g.members.push_back(j);
            // It is neither placed nor reads its own frames.
            g.saved += static_cast<double>(block.starts[j] - key[first]) +
                       static_cast<double>(block.steps) * static_cast<double>(block.speed);
            g.bytes += block.steps * (pictureBytes[j] + kHeldPictureOverhead);
        }
        first = g.head + 1;
        if (g.bytes > 0) groups.push_back(std::move(g));
    }
    return groups;
}

// Takes the groups that save most per byte while they fit the budget.
void TakeGroups(std::vector<Group> groups, const BlockFrames& block, std::int64_t budget, HandOverPlan& plan) {
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return a.saved / static_cast<double>(a.bytes) > b.saved / static_cast<double>(b.bytes);
    });
    for (const Group& g : groups) {
        if (g.bytes > budget - plan.bytes) continue;
        plan.bytes += g.bytes;
        std::vector<HandedFrame>& handed = plan.handsOver[g.head];
        const auto handOver = [&](int cell, std::int64_t from, std::int64_t to) {
            for (std::int64_t i = block.firstStepFrom(cell, from); i < block.steps && block.shown(cell, i) < to; ++i)
                handed.push_back({block.shown(cell, i), cell, i});
        };
        if (g.tail) {
            plan.handedFrom[g.first - 1] = g.from;
            handOver(g.first - 1, g.from, block.starts[g.first]);
        }
        for (int j : g.members) {
            plan.handedFrom[j] = block.starts[j];
            handOver(j, block.starts[j], block.starts[j + 1]);
        }
    }
}

}  // namespace

std::int64_t BlockFrames::firstStepFrom(int cell, std::int64_t from) const {
    if (!lasts.empty() && from > lasts[cell]) return steps;
    return std::clamp<std::int64_t>(CeilDiv(from - (starts[cell] + speed - 1), speed), 0, steps);
}

std::int64_t BlockFrames::shownIn(int cell, std::int64_t from, std::int64_t to) const {
    return firstStepFrom(cell, to) - firstStepFrom(cell, from);
}

HandOverPlan PlanHandOver(const BlockFrames& block, const std::function<std::int64_t(std::int64_t)>& seekStart,
                          const std::vector<std::int64_t>& pictureBytes, std::int64_t budget) {
    const int cells = static_cast<int>(block.starts.size());
    HandOverPlan plan;
    plan.handedFrom.assign(cells, std::numeric_limits<std::int64_t>::max());
    plan.handsOver.assign(cells, {});
    plan.decodes.assign(cells, 0);
    if (cells < 1 || block.steps <= 0 || block.speed < 1 || budget <= 0) return plan;
    TakeGroups(GroupsHandingOver(block, seekStart, pictureBytes), block, budget, plan);

    // Where every picture of the block fits, each decoder also reads its own frames ahead.
    std::vector<std::int64_t> liveSteps(cells);
    std::int64_t own = 0;
    for (int k = 0; k < cells; ++k) {
        liveSteps[k] = block.firstStepFrom(k, plan.handedFrom[k]);
        own += liveSteps[k] * (pictureBytes[k] + kHeldPictureOverhead);
    }
    if (own <= budget - plan.bytes) {
        plan.bytes += own;
        for (int k = 0; k < cells; ++k) {
            for (std::int64_t i = 0; i < liveSteps[k]; ++i) plan.handsOver[k].push_back({block.shown(k, i), k, i});
            plan.handedFrom[k] = std::min(plan.handedFrom[k], block.shown(k, 0));
            liveSteps[k] = 0;
        }
    }

    for (int k = 0; k < cells; ++k) {
        if (!plan.reads(k, block)) continue;
        const std::vector<HandedFrame>& handed = plan.handsOver[k];
        const std::int64_t first = handed.empty() ? block.starts[k] : handed.front().frame;
        std::int64_t last = handed.empty() ? first : handed.back().frame;
        if (liveSteps[k] > 0) last = std::max(last, block.shown(k, liveSteps[k] - 1));
        const std::int64_t key = seekStart(first);
        plan.decodes[k] = last - (key >= 0 && key <= first ? key : first) + 1;
    }
    return plan;
}

}  // namespace quiltor

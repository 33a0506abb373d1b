/*
 * Turns a time range in seconds into the frame each cell of a snapshot table shows, spreading the
 * cells evenly over the range and clamping it to the video's frames. PastEndMessage words the case
 * where the range starts at or past the end of the video.
 */
#include "compositor/snapshot_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/text.h"

namespace quiltor {

namespace {

std::int64_t TruncToFrame(double value) {
    // Truncates toward zero; values beyond the 64-bit range are pinned to it.
    constexpr double kLimit = 9.0e18;
    // NaN fails the comparison with itself and gives frame 0.
    if (!(value == value)) return 0;
    return static_cast<std::int64_t>(std::clamp(std::trunc(value), -kLimit, kLimit));
}

}  // namespace

SnapshotPlan PlanSnapshot(double fps, std::int64_t frameCount, double beginSec, double endSec,
                          int cols, int rows) {
    SnapshotPlan plan;
    const std::int64_t cells = static_cast<std::int64_t>(cols) * rows;
    const std::int64_t last = frameCount - 1;

    std::int64_t bF = TruncToFrame(fps * beginSec);
    std::int64_t eF = TruncToFrame(fps * endSec);
    // end=0 means the last frame; startsPastEnd is taken before the clamp to the last frame erases
    // it.
    if (eF == 0) eF = last;
    plan.startsPastEnd = bF >= frameCount;
    bF = std::min(bF, last);
    eF = std::min(eF, last);

    std::int64_t span = eF - bF;
    // Takes one cell's share off the span and starts half a share in, so each cell lands near the
    // middle of its share: frames 0 to 100 over 5 x 2 cells give span 90, start 4 and cells at 4,
    // 13, ..., 85.
    span = span - span / cells;
    const std::int64_t start = bF + (span / cells) / 2;

    plan.beginFrame = bF;
    plan.endFrame = eF;
    plan.span = span;
    plan.start = start;
    plan.cellFrames.resize(cells);
    for (std::int64_t k = 0; k < cells; ++k) plan.cellFrames[k] = start + (span * k / cols) / rows;
    return plan;
}

std::string PastEndMessage(const std::string& input, double beginSec, double endSec, std::int64_t frameCount,
                           double fps) {
    return "the range begin=" + FormatDecimal(beginSec) + " end=" + FormatDecimal(endSec) +
           " starts at or past the end of the video " + input + " (" + std::to_string(frameCount) + " frames at " +
           FormatDecimal(fps) + " frames a second): every cell shows its last frame";
}

}  // namespace quiltor

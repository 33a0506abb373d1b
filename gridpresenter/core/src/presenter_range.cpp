/*
 * Turns an "open" command into the table's parameters and its frame range, and answers the
 * session's questions about that range: which block a step belongs to, how many steps follow
 * within it, which frame each cell shows at a step, and the source time of a click. A range's
 * blockLen divides by blocks, so an "open" is checked by WhyOpenIsRefused before its range is
 * used. The console texts are formatted here too.
 */
#include "gridpresenter/presenter_range.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "compositor/block_plan.h"

namespace quiltor {

namespace {

// A position far outside the table (a "position" command has no range check) is
// held where its block index still fits an int; its cells read nothing either way.
constexpr double kMaxBlockIndex = 1 << 30;

}  // namespace

// Example: 100 frames over 4 cells gives 25 steps; with 2 blocks, blockLen is 12.5 and position 13
// gives trunc(1.04) = 1. Trunc rounds toward zero, so position -5 gives block 0. The clamp comes
// before the cast, so the conversion to an integer stays in range.
std::int64_t PresenterRange::blockIndex(std::int64_t position) const {
    const double b = std::trunc(static_cast<double>(position) / blockLen());
    return static_cast<std::int64_t>(std::clamp(b, -kMaxBlockIndex, kMaxBlockIndex));
}

// Counts forward one step at a time and stops at `most`, at the table's last step, or at the first
// step of another block. Example: blockLen 12.5, position 10 and most 8: steps 11 and 12 are in
// block 0, but step 13 is not, so the answer is 2.
std::int64_t PresenterRange::stepsOnInBlock(std::int64_t position, std::int64_t most) const {
    const std::int64_t block = blockIndex(position);
    std::int64_t n = 0;
    while (n < most && position + n + 1 < stepCount() && blockIndex(position + n + 1) == block) ++n;
    return n;
}

double PresenterRange::targetFrame(std::int64_t position, int cell) const {
    const BlockPlan plan{.B0 = static_cast<double>(framesBegin),
                         .L = static_cast<int>(stepCount()),
                         .K = blocks,
                         .C = cells};
    // Holds the position to the same span blockIndex allows, so the plan never sees a block index
    // beyond an int.
    const double limit = kMaxBlockIndex * blockLen();
    const double p = std::clamp(static_cast<double>(position), -limit, limit);
    return PositionInPlan(p, plan, cell).frame;
}

double PresenterRange::lastFrame(int speed) const {
    // Example: framesEnd 99, 25 steps and speed 3 give 99 + 2 × 25 = 149. A speed below 1 counts
    // as 1, so the result is never before framesEnd.
    return static_cast<double>(framesEnd) + static_cast<double>(std::max(speed, 1) - 1) * static_cast<double>(stepCount());
}

double ClickTime(const PresenterRange& range, int cell, std::int64_t position, double fps) {
    // A NaN rate also fails this test.
    if (!(fps > 0)) return 0;
    // Multiplied before the integer division. Example: 100 frames, 4 cells, cell 2, position 5,
    // framesBegin 10 and fps 25 give cellStart 50, so t = 65 / 25 = 2.6 s.
    const std::int64_t cellStart = static_cast<std::int64_t>(cell) * range.frameCount() / range.cells;
    return static_cast<double>(cellStart + position + range.framesBegin) / fps;
}

TableParams TableFromOpen(const ipc::OpenCommand& open) {
    TableParams t;
    t.COLS = open.cols;
    t.ROWS = open.rows;
    t.WIDTH = open.width;
    t.HEIGHT = open.height;
    t.BLOCKS = open.blocks;
    t.ROTATE = open.rotate;
    t.hmirror = open.hmirror != 0;
    t.vmirror = open.vmirror != 0;
    t.Speed = open.speed;
    t.BORDER = open.border;
    t.BORDER_COLOR = static_cast<std::uint32_t>(open.borderColor);
    t.stamp = open.stamp != 0;
    return t;
}

PresenterRange RangeFromOpen(const ipc::OpenCommand& open) {
    return {.framesBegin = open.framesBegin,
            .framesEnd = open.framesEnd,
            .cells = open.cols * open.rows,
            .blocks = open.blocks};
}

// The checks run in order, and the first that fails gives the reason. Keeping the span below the
// int maximum keeps frameCount, and the step count narrowed to int in targetFrame, in range.
std::optional<std::string> WhyOpenIsRefused(const ipc::OpenCommand& open) {
    const TableParams table = TableFromOpen(open);
    if (auto why = CheckTableLimits(table, kMaxPlayedCells)) return why;
    if (table.BLOCKS < 1) return "blocks=" + std::to_string(table.BLOCKS) + " is below 1";
    constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
    constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
    const auto frames = "frames " + std::to_string(open.framesBegin) + " to " + std::to_string(open.framesEnd);
    if (open.framesEnd < open.framesBegin) return frames + " are an empty range";
    if (open.framesBegin < kIntMin || open.framesEnd > kIntMax || open.framesEnd - open.framesBegin >= kIntMax)
        return frames + " are beyond the 32-bit frame numbers";
    return std::nullopt;
}

std::string ParameterDump(const ipc::OpenCommand& o, const std::string& videoName) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "framesBegin=%lld \n framesEnd=%lld \n COLS=%i \n ROWS=%i \n WIDTH=%i \n HEIGHT=%i \n"
                  " BLOCKS=%i \n ROTATE=%i \n hmirror=%i \n vmirror=%i \n Speed=%i \n BORDER=%i \n"
                  " BORDER_COLOR=%i \n PAUSE=%i \nVideoName=",
                  static_cast<long long>(o.framesBegin), static_cast<long long>(o.framesEnd), o.cols, o.rows,
                  o.width, o.height, o.blocks, o.rotate, o.hmirror, o.vmirror, o.speed, o.border, o.borderColor,
                  o.pause);
    // The path is appended, not formatted, so any length prints whole.
    return text + videoName + "\n";
}

std::string ClickLine(int cell, int x, int y, double seconds) {
    char number[400];
    // 400 characters hold the largest finite double printed fixed with six decimals. For example,
    // 2.6 prints as "2.600000".
    const auto r = std::to_chars(number, number + sizeof number, seconds, std::chars_format::fixed, 6);
    return "window=" + std::to_string(cell) + "\tx=" + std::to_string(x) + "\ty=" + std::to_string(y) +
           "\tt=" + std::string(number, r.ptr) + "\n";
}

}  // namespace quiltor

// The table tools' command line, then what every tool does with it once the source is
// open: resolving the table, laying out its cells and planning the play.
//
// Input: a first line "TOOL WIDTH HEIGHT FPS FRAMES" describing the tool (P, S or R) and
// the source, then one argument per line.

#include <algorithm>
#include <cmath>

#include "common/text.h"
#include "compositor/table_layout.h"
#include "compositor/table_stepper.h"
#include "compositor/tool_options.h"
#include "fuzz_support.h"

using namespace quiltor;

namespace {

struct Source {
    TableTool tool = TableTool::Player;
    int width = 0;
    int height = 0;
    double fps = 0;
    double frames = 0;
};

// The source as a decoder reports it: sizes within 16 bits, a rate and a count that
// are finite and not negative.
Source ReadSource(const std::string& line) {
    Source s;
    if (!line.empty()) s.tool = line[0] == 'S' ? TableTool::Snapper : line[0] == 'R' ? TableTool::Renderer : TableTool::Player;
    const auto words = fuzz::Lines(ReplaceAll(line, " ", "\n"));
    auto word = [&](std::size_t i) { return i < words.size() ? std::string_view(words[i]) : std::string_view(); };
    s.width = std::clamp(ParseLeadingInt(word(1)), 0, 65535);
    s.height = std::clamp(ParseLeadingInt(word(2)), 0, 65535);
    const double fps = ParseLeadingDouble(word(3));
    const double frames = ParseLeadingDouble(word(4));
    s.fps = std::isfinite(fps) ? std::clamp(fps, 0.0, 1000.0) : 0;
    s.frames = std::isfinite(frames) ? std::clamp(std::trunc(frames), 0.0, 1e9) : 0;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines = fuzz::Lines(fuzz::AsText(data, size));
    if (lines.empty()) return 0;
    const Source source = ReadSource(lines.front());
    lines.erase(lines.begin());

    const ParseResult parsed = ParseToolOptions(lines, source.tool);
    FUZZ_CHECK(!(parsed.askedForHelp && parsed.options));
    if (!parsed.options) return 0;
    ToolOptions options = *parsed.options;
    const int maxCells = source.tool == TableTool::Snapper ? kMaxPictureCells : kMaxPlayedCells;
    if (ResolveTable(options, source.width, source.height, maxCells)) return 0;

    // A resolved table can be laid out: every cell at least a pixel, inside the canvas.
    const TableParams& table = options.table;
    FUZZ_CHECK(!CheckTableLimits(table, maxCells));
    FUZZ_CHECK(options.begin >= 0 && options.begin <= options.end);
    const TableLayout layout = ComputeLayout(table);
    FUZZ_CHECK(layout.cellCount() == table.cellCount());
    for (int k = 0; k < layout.cellCount(); ++k) {
        const CellRect r = layout.cell(k);
        FUZZ_CHECK(r.w >= 1 && r.h >= 1 && r.x >= 0 && r.y >= 0);
        FUZZ_CHECK(r.x + static_cast<std::int64_t>(r.w) <= table.WIDTH);
        FUZZ_CHECK(r.y + static_cast<std::int64_t>(r.h) <= table.HEIGHT);
    }
    if (source.tool != TableTool::Snapper && !CheckPlayLimits(table)) {
        const PlayPlan plan = PlanPlay(source.fps, source.frames, options.begin, options.end, table);
        FUZZ_CHECK(plan.blocks.L >= 0 && plan.speed == table.Speed);
    }
    return 0;
}

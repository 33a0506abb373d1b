#include "compositor/tool_options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "common/text.h"
#include "common/console_program.h"
#include "compositor/table_layout.h"

namespace quiltor {

namespace {

bool StartsWith(std::string_view text, std::string_view key) {
    return text.substr(0, key.size()) == key;
}

// "%x" scan: blanks, an optional sign and 0x prefix, hex digits. Nothing when there
// are no hex digits, so the caller leaves the colour as it was.
std::optional<std::uint32_t> ScanHex(std::string_view text) {
    const std::string copy(text);
    const char* begin = copy.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(begin, &end, 16);
    if (end == begin) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

using Apply = void (*)(ToolOptions&, std::string_view value);

// Which tools take a key.
constexpr unsigned P = 1;  // GridPlayer
constexpr unsigned S = 2;  // GridSnapper
constexpr unsigned R = 4;  // GridRenderer

unsigned ToolBit(TableTool tool) {
    switch (tool) {
        case TableTool::Player: return P;
        case TableTool::Snapper: return S;
        case TableTool::Renderer: return R;
    }
    return 0;
}

struct OptionKey {
    std::string_view key;
    unsigned tools;
    bool wholeWord;
    Apply apply;
};

// Compared in this order; a key matches when the argument begins with it.
constexpr OptionKey kOptionKeys[] = {
    {"cols=", P | R | S, false, [](ToolOptions& o, std::string_view v) { o.table.COLS = ParseLeadingInt(v); }},
    {"rows=", P | R | S, false, [](ToolOptions& o, std::string_view v) { o.table.ROWS = ParseLeadingInt(v); }},
    {"blocks=", P | R, false, [](ToolOptions& o, std::string_view v) { o.table.BLOCKS = ParseLeadingInt(v); }},
    {"width=", P | R | S, false, [](ToolOptions& o, std::string_view v) { o.width = ParseLeadingInt(v); }},
    {"height=", P | R | S, false, [](ToolOptions& o, std::string_view v) { o.height = ParseLeadingInt(v); }},
    {"begin=", P | R | S, false, [](ToolOptions& o, std::string_view v) { o.begin = ParseLeadingDouble(v); }},
    {"end=", P | R | S, false, [](ToolOptions& o, std::string_view v) { o.end = ParseLeadingDouble(v); }},
    {"hmirror", P | R | S, false, [](ToolOptions& o, std::string_view) { o.table.hmirror = true; }},
    {"vmirror", P | R | S, false, [](ToolOptions& o, std::string_view) { o.table.vmirror = true; }},
    {"rotate=90", P | R | S, false, [](ToolOptions& o, std::string_view) { o.table.ROTATE = 90; }},
    {"rotate=180", P | R | S, false, [](ToolOptions& o, std::string_view) { o.table.ROTATE = 180; }},
    {"rotate=270", P | R | S, false, [](ToolOptions& o, std::string_view) { o.table.ROTATE = 270; }},
    {"log=", S, false, [](ToolOptions& o, std::string_view v) { o.logPath = std::string(v); }},
    {"log", S, true, [](ToolOptions& o, std::string_view) { o.logPath = o.output + ".log"; }},
    {"speed=", P | R, false, [](ToolOptions& o, std::string_view v) { o.table.Speed = ParseLeadingInt(v); }},
    {"border=", P | R | S, false, [](ToolOptions& o, std::string_view v) { o.table.BORDER = ParseLeadingInt(v); }},
    {"border_color=", P | R | S, false,
     [](ToolOptions& o, std::string_view v) {
         if (auto colour = ScanHex(v)) o.table.BORDER_COLOR = *colour;
     }},
    {"stamp", P | R | S, false, [](ToolOptions& o, std::string_view) { o.table.stamp = true; }},
    {"pause=", P, false, [](ToolOptions& o, std::string_view v) { o.pause = ParseLeadingInt(v); }},
    // GridRenderer's own words; its "no" forms undo the word, the later one winning.
    {"fps=", R, false, [](ToolOptions& o, std::string_view v) { o.fps = ParseLeadingDouble(v); }},
    {"nofps", R, true, [](ToolOptions& o, std::string_view) { o.fps = 0; }},
    {"FOURCC=", R, false, [](ToolOptions& o, std::string_view v) { o.fourcc = std::string(v); }},
    {"nowidth", R, true, [](ToolOptions& o, std::string_view) { o.width = -1; }},
    {"noheight", R, true, [](ToolOptions& o, std::string_view) { o.height = -1; }},
    {"nohmirror", R, true, [](ToolOptions& o, std::string_view) { o.table.hmirror = false; }},
    {"novmirror", R, true, [](ToolOptions& o, std::string_view) { o.table.vmirror = false; }},
    {"nostamp", R, true, [](ToolOptions& o, std::string_view) { o.table.stamp = false; }},
};

}  // namespace

const char* UsageLine(TableTool tool) {
    switch (tool) {
        case TableTool::Player:
            return "Usage: GridPlayer [begin=] [end=] [cols=] [rows=] [blocks=] [width=] [height=] "
                   "[hmirror] [vmirror] [rotate=] [speed=] [border=] [border_color=] [pause=] [stamp] infile\n";
        case TableTool::Snapper:
            return "Usage: GridSnapper [begin=] [end=] [cols=] [rows=] [width=] [height=] [hmirror] "
                   "[vmirror] [rotate=] [border=] [border_color=] [log[=]] [stamp] infile outfile\n";
        case TableTool::Renderer:
            return "Usage: GridRenderer [begin=] [end=] [cols=] [rows=] [blocks=] [width=|nowidth] "
                   "[height=|noheight] [hmirror|nohmirror] [vmirror|novmirror] [rotate=] [fps=|nofps] "
                   "[FOURCC=] [speed=] [border=] [border_color=] [stamp|nostamp] infile outfile\n";
    }
    return "";
}

const char* ToolName(TableTool tool) {
    switch (tool) {
        case TableTool::Player: return "GridPlayer";
        case TableTool::Snapper: return "GridSnapper";
        case TableTool::Renderer: return "GridRenderer";
    }
    return "";
}

ParseResult ParseToolOptions(const std::vector<std::string>& args, TableTool tool) {
    ParseResult result;
    switch (FindStandardRequest(args)) {
        case StandardRequest::Help:
            result.askedForHelp = true;
            result.answer = UsageLine(tool);
            return result;
        case StandardRequest::Version:
            result.askedForVersion = true;
            result.answer = VersionLine(ToolName(tool));
            return result;
        case StandardRequest::None: break;
    }
    const std::size_t positional = tool == TableTool::Player ? 1 : 2;
    const unsigned toolBit = ToolBit(tool);
    if (args.size() < positional) {
        result.answer = UsageLine(tool);
        // A batch line that lost its file names is a failure for GridRenderer; the
        // two older tools end every usage line with code 0.
        result.exitCode = tool == TableTool::Renderer && !args.empty() ? 1 : 0;
        return result;
    }

    ToolOptions options;
    // File names are taken literally and never scanned for options.
    if (tool == TableTool::Player) {
        options.input = args.back();
    } else {
        options.input = args[args.size() - 2];
        options.output = args.back();
    }

    for (std::size_t i = 0; i + positional < args.size(); ++i) {
        const std::string_view arg = args[i];
        for (const OptionKey& key : kOptionKeys) {
            if (!(key.tools & toolBit)) continue;
            const bool matches = key.wholeWord ? arg == key.key : StartsWith(arg, key.key);
            if (matches) key.apply(options, arg.substr(key.key.size()));
        }
    }
    result.options = std::move(options);
    return result;
}

std::optional<OutputSize> DeriveOutputSize(int width, int height, int cols, int rows, int rotate,
                                           int srcW, int srcH) {
    if (rotate == 90 || rotate == 270) std::swap(srcW, srcH);
    // 64-bit products give the 32-bit results wherever those do not overflow.
    std::int64_t w = width;
    std::int64_t h = height;
    if (w == -1 && h == -1) w = 1920;
    if (h == -1) {
        const std::int64_t divisor = static_cast<std::int64_t>(srcW) * cols;
        if (divisor == 0) return std::nullopt;
        h = static_cast<std::int64_t>(srcH) * rows * w / divisor;
    } else if (w == -1) {
        const std::int64_t divisor = static_cast<std::int64_t>(srcH) * rows;
        if (divisor == 0) return std::nullopt;
        w = static_cast<std::int64_t>(srcW) * cols * h / divisor;
    }
    if (w < INT_MIN || w > INT_MAX || h < INT_MIN || h > INT_MAX) return std::nullopt;
    return OutputSize{static_cast<int>(w), static_cast<int>(h)};
}

TimeRange NormaliseTimeRange(double begin, double end) {
    if (begin < 0) begin = 0;
    if (end < 0) end = 0;
    if (begin > end) std::swap(begin, end);
    return {begin, end};
}

std::optional<std::string> ResolveTable(ToolOptions& options, int srcW, int srcH, int maxCells) {
    TableParams& table = options.table;
    if (auto why = CheckGridLimits(table, maxCells)) return why;
    const auto size = DeriveOutputSize(options.width, options.height, table.COLS, table.ROWS, table.ROTATE, srcW, srcH);
    if (!size) {
        return "cannot derive the output size of a " + std::to_string(table.COLS) + "x" + std::to_string(table.ROWS) +
               " table from a source of " + std::to_string(srcW) + "x" + std::to_string(srcH) + ": " + options.input;
    }
    table.WIDTH = size->width;
    table.HEIGHT = size->height;
    if (auto why = CheckTableLimits(table, maxCells)) return why;
    const TimeRange range = NormaliseTimeRange(options.begin, options.end);
    options.begin = range.begin;
    options.end = range.end;
    return std::nullopt;
}

}  // namespace quiltor

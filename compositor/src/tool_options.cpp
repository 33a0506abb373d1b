/*
 * Parses the command words of the three table tools and writes their usage and help texts, all
 * driven by one table of option keys that says which tools take each key, whether it must be
 * written whole and how it sets ToolOptions. Parsing takes the last one or two words as file
 * names, then matches every other word against the keys in table order, so later words overwrite
 * earlier ones. After the video is opened, ResolveTable checks the grid, derives any missing
 * output size from the source's aspect, checks the whole table and puts the time range in order.
 */
#include "compositor/tool_options.h"

#include <climits>
#include <cstdio>
#include <string_view>
#include <utility>

#include "common/text.h"
#include "common/console_program.h"
#include "common/program_help.h"
#include "compositor/table_layout.h"

namespace quiltor {

namespace {

// A word shorter than the key fails, because substr then returns the whole shorter word.
bool StartsWith(std::string_view text, std::string_view key) {
    return text.substr(0, key.size()) == key;
}

// What a key does with its value; false when a number was wanted and the value starts
// with none ("cols=abc"), so that the word is refused instead of taken as 0.
using Apply = bool (*)(ToolOptions&, std::string_view value);

// Which tools take a key.
constexpr unsigned P = 1;  // GridPlayer
constexpr unsigned S = 2;  // GridSnapper
constexpr unsigned R = 4;  // GridRenderer

// A tool outside the enum gets bit 0, which no key has, so every word would be ignored.
unsigned ToolBit(TableTool tool) {
    switch (tool) {
        case TableTool::Player: return P;
        case TableTool::Snapper: return S;
        case TableTool::Renderer: return R;
    }
    return 0;
}

// One row of kOptionKeys: the key's text, the tool bits that take it, whether the word must equal
// the key instead of beginning with it, and the function given what follows the key.
struct OptionKey {
    std::string_view key;
    unsigned tools;
    bool wholeWord;
    Apply apply;
};

// Compared in this order; a key matches when the argument begins with it.
constexpr OptionKey kOptionKeys[] = {
    {"cols=", P | R | S, false, [](ToolOptions& o, std::string_view v) { return SetFromLeading(o.table.COLS, v); }},
    {"rows=", P | R | S, false, [](ToolOptions& o, std::string_view v) { return SetFromLeading(o.table.ROWS, v); }},
    {"blocks=", P | R, false, [](ToolOptions& o, std::string_view v) { return SetFromLeading(o.table.BLOCKS, v); }},
    {"width=", P | R | S, false, [](ToolOptions& o, std::string_view v) { return SetFromLeading(o.width, v); }},
    {"height=", P | R | S, false, [](ToolOptions& o, std::string_view v) { return SetFromLeading(o.height, v); }},
    {"begin=", P | R | S, false, [](ToolOptions& o, std::string_view v) { return SetFromLeading(o.begin, v); }},
    {"end=", P | R | S, false, [](ToolOptions& o, std::string_view v) { return SetFromLeading(o.end, v); }},
    {"hmirror", P | R | S, false, [](ToolOptions& o, std::string_view) { o.table.hmirror = true; return true; }},
    {"vmirror", P | R | S, false, [](ToolOptions& o, std::string_view) { o.table.vmirror = true; return true; }},
    {"rotate=0", P | R | S, false, [](ToolOptions& o, std::string_view) { o.table.ROTATE = 0; return true; }},
    {"rotate=90", P | R | S, false, [](ToolOptions& o, std::string_view) { o.table.ROTATE = 90; return true; }},
    {"rotate=180", P | R | S, false, [](ToolOptions& o, std::string_view) { o.table.ROTATE = 180; return true; }},
    {"rotate=270", P | R | S, false, [](ToolOptions& o, std::string_view) { o.table.ROTATE = 270; return true; }},
    {"log=", S, false, [](ToolOptions& o, std::string_view v) { o.logPath = std::string(v); return true; }},
    {"log", S, true, [](ToolOptions& o, std::string_view) { o.logPath = o.output + ".log"; return true; }},
    {"speed=", P | R, false, [](ToolOptions& o, std::string_view v) { return SetFromLeading(o.table.Speed, v); }},
    {"border=", P | R | S, false, [](ToolOptions& o, std::string_view v) { return SetFromLeading(o.table.BORDER, v); }},
    {"border_color=", P | R | S, false,
     [](ToolOptions& o, std::string_view v) { return SetFromLeadingHex(o.table.BORDER_COLOR, v); }},
    {"stamp", P | R | S, false, [](ToolOptions& o, std::string_view) { o.table.stamp = true; return true; }},
    {"pause=", P, false, [](ToolOptions& o, std::string_view v) { return SetFromLeading(o.pause, v); }},
    {"fps=", R, false, [](ToolOptions& o, std::string_view v) { return SetFromLeading(o.fps, v); }},
    {"nofps", R, true, [](ToolOptions& o, std::string_view) { o.fps = 0; return true; }},
    {"FOURCC=", R, false, [](ToolOptions& o, std::string_view v) { o.fourcc = std::string(v); return true; }},
    // The "no" forms undo a word, the later one winning. GridRenderer's first, every tool
    // takes them, as the desktop program's picture saves send them.
    {"nowidth", P | R | S, true, [](ToolOptions& o, std::string_view) { o.width = -1; return true; }},
    {"noheight", P | R | S, true, [](ToolOptions& o, std::string_view) { o.height = -1; return true; }},
    {"nohmirror", P | R | S, true, [](ToolOptions& o, std::string_view) { o.table.hmirror = false; return true; }},
    {"novmirror", P | R | S, true, [](ToolOptions& o, std::string_view) { o.table.vmirror = false; return true; }},
    {"nostamp", P | R | S, true, [](ToolOptions& o, std::string_view) { o.table.stamp = false; return true; }},
};

// Keys not marked whole match any word that begins with them, so stamp also takes stamped.
bool Matches(const OptionKey& key, std::string_view word) {
    return key.wholeWord ? word == key.key : StartsWith(word, key.key);
}

// Why a word no key takes is ignored: a rotation no key names, or no option at all.
std::string_view WhyIgnored(std::string_view word) {
    // Reached only for a word no key of the tool took, so a rotate= word here has an angle that no
    // key names.
    if (StartsWith(word, "rotate=")) return "rotate= takes 0, 90, 180 or 270";
    return "not an option";
}

// What the file names of a tool must be, for a word that looks like an option.
std::string FileWordsRule(TableTool tool) {
    // The player takes one file word and the other tools two, read from the end of the words.
    return tool == TableTool::Player ? "the last word must be the video"
                                     : "the last two words must be the video and the output";
}

}  // namespace

// Each usage line ends with a newline; a tool outside the enum gets an empty line.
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

namespace {

std::string CellLimits(int maxCells) {
    return "1 to " + std::to_string(kMaxAxisCells) + " each, at most " + std::to_string(maxCells) + " cells";
}

// What the three tools share, in the order of their usage lines.
std::vector<HelpWord> TableWords(TableTool tool) {
    // The snapper writes one picture and has its own cell limit; the two playing tools share
    // kMaxPlayedCells.
    const int maxCells = tool == TableTool::Snapper ? kMaxPictureCells : kMaxPlayedCells;
    // The noun for the output in the size entry: picture, window or video.
    const std::string what = tool == TableTool::Snapper ? "picture" : tool == TableTool::Player ? "window" : "video";
    // Each entry gives the words, what they do and their default, in that order.
    std::vector<HelpWord> words = {
        {"begin=S, end=S", "the range in seconds (end=0: the last frame)", "the whole video"},
        {"cols=N, rows=N", "the table, " + CellLimits(maxCells), "10 x 10"},
    };
    // blocks= and speed= are listed only for the playing tools, as only their key bits take them.
    if (tool != TableTool::Snapper)
        words.push_back({"blocks=N",
                         "the range is cut into blocks x cells stretches; the cells show one block's stretches "
                         "side by side, then jump to the next block",
                         "1"});
    words.insert(words.end(), {
        {"width=N, height=N", "the " + what + "'s size in pixels; a missing one keeps the video's aspect; "
                              "nowidth, noheight undo them", "1920 wide"},
        {"hmirror, vmirror", "mirror every cell left-right, top-bottom; nohmirror, novmirror undo them", "off"},
        {"rotate=0, rotate=90, rotate=180, rotate=270", "turn every cell clockwise", "0"},
    });
    if (tool != TableTool::Snapper)
        words.push_back({"speed=N", "the frame step: source frames each cell moves on per step (1 shows every frame)",
                         "1"});
    // Only the renderer writes a video, so only it lists fps= and FOURCC=, as with their keys.
    if (tool == TableTool::Renderer) {
        words.push_back({"fps=F, nofps", "the video's frame rate, 0.01 to 65535; fps=0 or nofps: the source's rate",
                         "the source's"});
        words.push_back({"FOURCC=XXXX",
                         "the codec: DIV3, DIVX, FLV1, H263 (128x96, 176x144, 352x288, 704x576 and 1408x1152 "
                         "only), MJPG, MP42, PIM1 or XVID; a container that names the codec otherwise gets its "
                         "own tag (XVID is mp4v in .mp4 and .mov), and the report says which",
                         "XVID"});
    }
    words.insert(words.end(), {
        {"border=N", "border lines in pixels, around and between cells", "0"},
        {"border_color=00BBGGRR",
         "hexadecimal with red in the low byte: ff is red, ff0000 blue (the camera programs take RRGGBB)",
         "0, black"},
    });
    // pause= and log belong to one tool each, matching their key bits.
    if (tool == TableTool::Player) words.push_back({"pause=MS", "milliseconds to wait after each step", "0"});
    if (tool == TableTool::Snapper)
        words.push_back({"log, log=path", "write a log of the video's facts and the table (log: outfile + .log)",
                         "none"});
    words.push_back({"stamp, nostamp",
                     "each cell shows its source time in its top-left corner (the wall-clock time for camera "
                     "archives)",
                     "off"});
    words.push_back({"infile", "the video; a folder of videos or an ffconcat list plays as one video", ""});
    if (tool == TableTool::Snapper)
        words.push_back({"outfile", "the picture; its extension gives the format (.png, .jpg, .bmp, ...)", ""});
    if (tool == TableTool::Renderer)
        words.push_back({"outfile", "the video; its extension gives the container (.avi, .mp4, .mkv, ...)", ""});
    return words;
}

// Shown under every tool's help; it describes the matching that ParseToolOptions does with
// kOptionKeys.
constexpr const char* kWordRules =
    "Words are matched by their beginning (cols=12abc is 12 columns) and later words win. A word that is no "
    "option is named on standard error and ignored; a number that is none (cols=abc) is refused.";

}  // namespace

// Puts together the shared entries, the rules note and a description and example for the tool, and
// lays them out as one string.
std::string HelpText(TableTool tool) {
    ProgramHelp help;
    help.program = ToolName(tool);
    help.usage = UsageLine(tool);
    help.words = TableWords(tool);
    help.notes = {kWordRules};
    switch (tool) {
        case TableTool::Snapper:
            help.about = "Writes one table picture of a video: the range from begin= to end= is divided among "
                         "the cells, each showing one frame from the middle of its share.";
            help.examples = {"GridSnapper cols=6 rows=4 border=2 border_color=ffffff night.mp4 night.png"};
            break;
        case TableTool::Player:
            help.about = "Plays a video as a table in a window: the range is cut among the cells, which all play "
                         "at once, once through. A left click prints the cell and the point; closing the window "
                         "ends the run.";
            help.examples = {"GridPlayer cols=4 rows=3 begin=600 end=1200 speed=2 dashcam.mp4"};
            break;
        case TableTool::Renderer:
            help.about = "Writes a table video of a video: its frames are exactly the steps GridPlayer would "
                         "show. The file grows under a temporary name and takes its own when complete.";
            help.examples = {"GridRenderer cols=4 rows=4 blocks=2 speed=3 fps=25 night.mp4 night-table.mp4"};
            break;
    }
    return LayOutHelp(help);
}

// The names printed at the start of messages and in help; a tool outside the enum gets an empty
// name.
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
    // A help or version request returns only its answer text, and no options are parsed.
    switch (FindStandardRequest(args)) {
        case StandardRequest::Help:
            result.askedForHelp = true;
            result.answer = HelpText(tool);
            return result;
        case StandardRequest::Version:
            result.askedForVersion = true;
            result.answer = VersionLine(ToolName(tool));
            return result;
        case StandardRequest::None: break;
    }
    // The last one or two words are file names; every word before them is read as an option.
    const std::size_t positional = tool == TableTool::Player ? 1 : 2;
    const unsigned toolBit = ToolBit(tool);
    // With too few words only the usage is given: GridRenderer exits with 0 when it has no words
    // and 1 when it has one.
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
        // Given cols=4 in.mp4 out.png, the input is in.mp4, the output out.png, and only cols=4 is
        // scanned.
        options.input = args[args.size() - 2];
        // The output is set before the options are read, because the log key builds its path from
        // it.
        options.output = args.back();
    }

    // The loop stops before the file words; the test is written as an addition so no size_t
    // subtraction can wrap.
    for (std::size_t i = 0; i + positional < args.size(); ++i) {
        const std::string_view arg = args[i];
        bool taken = false;
        // The loop does not stop at the first match: every key of the tool that matches the word
        // is applied, in table order.
        for (const OptionKey& key : kOptionKeys) {
            if (!(key.tools & toolBit) || !Matches(key, arg)) continue;
            taken = true;
            // A refused number ends parsing at once with exit code 1 and no options; the ignored
            // words gathered so far are kept.
            if (!key.apply(options, arg.substr(key.key.size()))) {
                result.refusal = std::string(ToolName(tool)) + ": " + NotANumber(arg) + "\n";
                result.exitCode = 1;
                return result;
            }
        }
        // A word no key took is only noted, and parsing goes on.
        if (!taken) result.ignored += IgnoredWordLine(ToolName(tool), arg, WhyIgnored(arg));
    }
    result.options = std::move(options);
    return result;
}

// Ignored words and a refusal go to standard error, and any help, version or usage answer to
// standard output.
void PrintParseNotes(const ParseResult& parsed) {
    std::fputs(parsed.ignored.c_str(), stderr);
    std::fputs(parsed.refusal.c_str(), stderr);
    std::fputs(parsed.answer.c_str(), stdout);
    std::fflush(stderr);
}

// Key texts in table order, the valued ones with their trailing =.
std::vector<std::string_view> OptionWords(TableTool tool) {
    std::vector<std::string_view> words;
    for (const OptionKey& key : kOptionKeys)
        if (key.tools & ToolBit(tool)) words.push_back(key.key);
    return words;
}

// Used on file names to explain failures: a word counts when it begins with a valued key of the
// tool or equals one of its flags exactly.
bool IsOptionWord(std::string_view word, TableTool tool) {
    for (const OptionKey& key : kOptionKeys) {
        if (!(key.tools & ToolBit(tool))) continue;
        // A flag counts only written whole: "stamped.png" is a file name.
        const bool valued = key.key.find('=') != std::string_view::npos;
        if (valued ? StartsWith(word, key.key) : word == key.key) return true;
    }
    return false;
}

// The file-word rule is added only when the unopened input looks like an option, as when
// GridPlayer is given in.mp4 stamp and tries to open stamp.
std::string CannotOpenVideo(const std::string& input, TableTool tool) {
    std::string why = "cannot open the video " + input;
    if (IsOptionWord(input, tool)) why += ": it is an option word, and " + FileWordsRule(tool);
    return why;
}

// std::nullopt when the output is not an option word of the tool.
std::optional<std::string> CheckOutputWord(const std::string& output, TableTool tool) {
    if (!IsOptionWord(output, tool)) return std::nullopt;
    return "the output " + output + " is an option word: " + FileWordsRule(tool) + " (./" + output +
           " names a file of that name)";
}

std::optional<OutputSize> DeriveOutputSize(int width, int height, int cols, int rows, int rotate,
                                           int srcW, int srcH) {
    // A quarter turn swaps the source's sides, so the aspect is that of a turned cell.
    if (rotate == 90 || rotate == 270) std::swap(srcW, srcH);
    // 64-bit products give the 32-bit results wherever those do not overflow.
    std::int64_t w = width;
    std::int64_t h = height;
    // -1 means unset. With both unset the width is 1920 and the height follows the aspect: 4 x 3
    // cells of a 1280x720 source give 720 * 3 * 1920 / (1280 * 4) = 810.
    if (w == -1 && h == -1) w = 1920;
    if (h == -1) {
        const std::int64_t divisor = static_cast<std::int64_t>(srcW) * cols;
        // A zero source side or cell count gives no size instead of a division by zero.
        if (divisor == 0) return std::nullopt;
        h = static_cast<std::int64_t>(srcH) * rows * w / divisor;
    } else if (w == -1) {
        const std::int64_t divisor = static_cast<std::int64_t>(srcH) * rows;
        if (divisor == 0) return std::nullopt;
        w = static_cast<std::int64_t>(srcW) * cols * h / divisor;
    }
    // A result outside the int range gives no size.
    if (w < INT_MIN || w > INT_MAX || h < INT_MIN || h > INT_MAX) return std::nullopt;
    return OutputSize{static_cast<int>(w), static_cast<int>(h)};
}

// Negative times become 0 and reversed ends are swapped: begin=30 end=-5 becomes end 0, then begin
// 0 and end 30.
TimeRange NormaliseTimeRange(double begin, double end) {
    if (begin < 0) begin = 0;
    if (end < 0) end = 0;
    if (begin > end) std::swap(begin, end);
    return {begin, end};
}

// The grid is checked before the size is derived from COLS and ROWS, and the whole table only once
// WIDTH and HEIGHT are set; the first problem found is returned as a message.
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
    // The times are put in order only after every check has passed; on a failure, options.begin
    // and options.end stay as given.
    const TimeRange range = NormaliseTimeRange(options.begin, options.end);
    options.begin = range.begin;
    options.end = range.end;
    return std::nullopt;
}

}  // namespace quiltor

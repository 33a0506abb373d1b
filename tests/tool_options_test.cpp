/*
 * Tests the word parser shared by the three table tools, and the size, limit and time helpers that
 * work on its result. ParseToolOptions reads the words with the file names last: one for the
 * player and two for the snapper and the renderer. It returns either options, or an answer text
 * (usage, help or version) with an exit code, plus a refusal text and the lines for ignored words.
 * ResolveTable then fills in the picture size from the source's aspect and refuses sizes beyond
 * the limits. Help and usage texts are checked against OptionWords and the cell limits the tools
 * use.
 */
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "compositor/table_layout.h"
#include "compositor/tool_options.h"

using namespace quiltor;

namespace {

// Adds the two file names a snapper needs and records a failure if parsing gave no options.
// Default options are returned in that case, so the calling test can still run.
ToolOptions Snapper(std::vector<std::string> args) {
    args.push_back("in.mp4");
    args.push_back("out.jpg");
    const ParseResult r = ParseToolOptions(args, TableTool::Snapper);
    EXPECT_TRUE(r.options.has_value());
    return r.options.value_or(ToolOptions{});
}

// The same for the player, which takes a single file name.
ToolOptions Player(std::vector<std::string> args) {
    args.push_back("in.mp4");
    const ParseResult r = ParseToolOptions(args, TableTool::Player);
    EXPECT_TRUE(r.options.has_value());
    return r.options.value_or(ToolOptions{});
}

}  // namespace

// Width and height -1 mean the size is left to DeriveOutputSize, which works it out from the
// source's aspect.
TEST(ToolOptions, Defaults) {
    const ToolOptions o = Player({});
    EXPECT_EQ(o.table.COLS, 10);
    EXPECT_EQ(o.table.ROWS, 10);
    EXPECT_EQ(o.table.BLOCKS, 1);
    EXPECT_EQ(o.table.Speed, 1);
    EXPECT_EQ(o.table.BORDER, 0);
    EXPECT_EQ(o.table.BORDER_COLOR, 0u);
    EXPECT_EQ(o.table.ROTATE, 0);
    EXPECT_FALSE(o.table.hmirror);
    EXPECT_FALSE(o.table.vmirror);
    EXPECT_FALSE(o.table.stamp);
    EXPECT_EQ(o.width, -1);
    EXPECT_EQ(o.height, -1);
    EXPECT_EQ(o.begin, 0);
    EXPECT_EQ(o.end, 0);
    EXPECT_EQ(o.pause, 0);
    EXPECT_EQ(o.input, "in.mp4");
}

TEST(ToolOptions, PrefixMatchingAndValues) {
    // Keys match by prefix, so "hmirrors" sets hmirror. A value counts only up to where its number
    // ends: "cols=12abc" gives 12, "rows= 3" skips the space, and "end=20s" gives 20.
    const ToolOptions o = Snapper({"cols=12abc", "rows= 3", "width=640", "height=-1", "begin=1.5",
                                   "end=20s", "hmirrors", "vmirror", "rotate=900", "border=2",
                                   "border_color=0x00ff00"});
    EXPECT_EQ(o.table.COLS, 12);
    EXPECT_EQ(o.table.ROWS, 3);
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, -1);
    EXPECT_DOUBLE_EQ(o.begin, 1.5);
    EXPECT_DOUBLE_EQ(o.end, 20);
    EXPECT_TRUE(o.table.hmirror);
    EXPECT_TRUE(o.table.vmirror);
    EXPECT_EQ(o.table.ROTATE, 90);  // rotate=900 begins with rotate=90
    EXPECT_EQ(o.table.BORDER, 2);
    EXPECT_EQ(o.table.BORDER_COLOR, 0x00ff00u);
}

TEST(ToolOptions, LaterWordsWinAndUnknownWordsAreIgnored) {
    // Words apply in order, so the later cols=5 wins over cols=3. A no-form puts back the default:
    // nowidth after width=8 gives -1. An unknown word is skipped and does not stop the parse.
    const ToolOptions o = Snapper({"cols=3", "hmirror", "nohmirror", "width=8", "nowidth", "cols=5", "junk"});
    EXPECT_EQ(o.table.COLS, 5);
    EXPECT_EQ(o.table.ROWS, 10);
    EXPECT_FALSE(o.table.hmirror);
    EXPECT_EQ(o.width, -1);
}

// Mistyped words still change nothing, as scripts rely on, but each is named on
// standard error, once, in the order typed.
TEST(ToolOptions, IgnoredWordsAreNamedOneLineEach) {
    struct Case {
        TableTool tool;
        std::vector<std::string> words;
        std::string lines;
    };
    // Each case gives every ignored word one line in the form "Tool: ignored word W (reason)". The
    // reason is "not an option" except for a rotate value outside 0, 90, 180 and 270, which is
    // named. The last two cases list words the desktop program sends, including prefix matches and
    // no-forms, which must produce no lines.
    const Case cases[] = {
        {TableTool::Snapper, {"colz=4"}, "GridSnapper: ignored word colz=4 (not an option)\n"},
        {TableTool::Snapper, {"--cols=4", "-c", "4"},
         "GridSnapper: ignored word --cols=4 (not an option)\n"
         "GridSnapper: ignored word -c (not an option)\n"
         "GridSnapper: ignored word 4 (not an option)\n"},
        {TableTool::Renderer, {"--bogus", "cols=4"}, "GridRenderer: ignored word --bogus (not an option)\n"},
        {TableTool::Player, {"rotate=45"}, "GridPlayer: ignored word rotate=45 (rotate= takes 0, 90, 180 or 270)\n"},
        // Another tool's words are no options of this one.
        {TableTool::Snapper, {"blocks=2", "fps=5"},
         "GridSnapper: ignored word blocks=2 (not an option)\nGridSnapper: ignored word fps=5 (not an option)\n"},
        {TableTool::Player, {"log"}, "GridPlayer: ignored word log (not an option)\n"},
        {TableTool::Snapper, {"logfile", "--helpful"},
         "GridSnapper: ignored word logfile (not an option)\nGridSnapper: ignored word --helpful (not an option)\n"},
        // Words every tool takes, as the desktop program sends them: nothing to say.
        {TableTool::Snapper, {"cols=12abc", "hmirrors", "rotate=0", "nowidth", "noheight", "nohmirror", "novmirror",
                              "nostamp", "log=x.txt", "border_color=ff"}, ""},
        {TableTool::Renderer, {"nofps", "fps=0", "FOURCC=MJPG", "blocks=2", "speed=3"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.words;
        args.push_back("in.mp4");
        // Only the player takes a single file name; the other tools need an output as the last
        // word.
        if (c.tool != TableTool::Player) args.push_back("out.avi");
        const ParseResult r = ParseToolOptions(args, c.tool);
        const std::string name = std::string(ToolName(c.tool)) + " " + ::testing::PrintToString(c.words);
        ASSERT_TRUE(r.options) << name;
        EXPECT_EQ(r.ignored, c.lines) << name;
        EXPECT_EQ(r.refusal, "") << name;
        EXPECT_EQ(r.exitCode, 0) << name;
    }
    // The same mistyped words, parsed again, leave the table at its 10 by 10 default.
    const ToolOptions o = Snapper({"colz=4", "--cols=4", "-c", "4"});
    EXPECT_EQ(o.table.COLS, 10) << "a default table, as before";
}

// A numeric word whose value starts with no number is refused with what was typed,
// not taken as 0 ("cols=0 is out of range" named a value nobody typed).
TEST(ToolOptions, NumericWordsWithoutANumberAreRefused) {
    struct Case {
        TableTool tool;
        std::string word;
    };
    // "cols=.5" is refused even though ".5" reads as a double, because cols takes a whole number
    // and the int reader finds none in ".5". Both an empty value and a lone "-" count as no
    // number.
    const Case cases[] = {
        {TableTool::Snapper, "cols=abc"},      {TableTool::Snapper, "rows=x"},      {TableTool::Snapper, "width="},
        {TableTool::Snapper, "height=tall"},   {TableTool::Snapper, "begin=start"}, {TableTool::Snapper, "end=-"},
        {TableTool::Snapper, "border=thin"},   {TableTool::Snapper, "border_color=zz"},
        {TableTool::Snapper, "border_color="}, {TableTool::Player, "blocks=two"},   {TableTool::Player, "speed=fast"},
        {TableTool::Player, "pause=long"},     {TableTool::Renderer, "fps=abc"},    {TableTool::Renderer, "fps=nan"},
        {TableTool::Renderer, "cols=.5"},
    };
    for (const Case& c : cases) {
        // The bad word sits between a valid word and an ignored one. The whole parse is refused
        // with exit code 1 and no answer, while the ignored-word line for "junk" is still
        // reported.
        const ParseResult r = ParseToolOptions({"cols=2", "junk", c.word, "rows=3", "in.mp4", "out.avi"}, c.tool);
        const std::string name = std::string(ToolName(c.tool)) + " " + c.word;
        EXPECT_FALSE(r.options) << name;
        EXPECT_EQ(r.refusal, std::string(ToolName(c.tool)) + ": " + c.word + " is not a number\n") << name;
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(r.answer, "") << name;
        EXPECT_EQ(r.ignored, std::string(ToolName(c.tool)) + ": ignored word junk (not an option)\n") << name;
    }
    // A number followed by other text is still its number.
    EXPECT_EQ(Snapper({"cols=12abc", "begin=1.5s", "border_color=12g"}).table.COLS, 12);
}

// A file name that is an option word means the file names were left out or misplaced
// ("GridSnapper cols=4 clip.mp4"): the message says which words must be the files.
TEST(ToolOptions, FileNamesThatAreOptionWords) {
    // IsOptionWord is stricter than the parser's prefix match: "hmirror.avi" and "stamped.png"
    // begin with option words but do not count as them. Other tools' words do not count either,
    // nor does a name written as ./cols=4.
    const struct {
        std::string word;
        TableTool tool;
        bool option;
    } words[] = {
        {"cols=4", TableTool::Snapper, true}, {"stamp", TableTool::Renderer, true}, {"log", TableTool::Snapper, true},
        {"log", TableTool::Renderer, false},  {"fps=5", TableTool::Snapper, false}, {"./cols=4", TableTool::Snapper, false},
        {"clip.mp4", TableTool::Player, false}, {"hmirror.avi", TableTool::Renderer, false},
        {"stamped.png", TableTool::Snapper, false}, {"rotate=90", TableTool::Player, true},
    };
    for (const auto& w : words) EXPECT_EQ(IsOptionWord(w.word, w.tool), w.option) << ToolName(w.tool) << " " << w.word;

    // The hint is added only when the name is an option word of that tool. It says how many
    // trailing words must be files: two for the snapper and renderer, one for the player.
    EXPECT_EQ(CannotOpenVideo("clip.mp4", TableTool::Snapper), "cannot open the video clip.mp4");
    EXPECT_EQ(CannotOpenVideo("cols=4", TableTool::Snapper),
              "cannot open the video cols=4: it is an option word, and the last two words must be the video and "
              "the output");
    EXPECT_EQ(CannotOpenVideo("stamp", TableTool::Player),
              "cannot open the video stamp: it is an option word, and the last word must be the video");
    // An empty result means the output name is accepted; for an option word the message suggests
    // the ./ form.
    EXPECT_FALSE(CheckOutputWord("table.png", TableTool::Snapper));
    EXPECT_FALSE(CheckOutputWord("./stamp", TableTool::Renderer));
    EXPECT_EQ(CheckOutputWord("rows=3", TableTool::Renderer).value_or(""),
              "the output rows=3 is an option word: the last two words must be the video and the output "
              "(./rows=3 names a file of that name)");
}

TEST(ToolOptions, RotationWords) {
    // A rotation other than 0, 90, 180 or 270 is ignored and leaves the earlier value in place:
    // rotate=270 then rotate=45 stays 270.
    const struct { std::vector<std::string> words; int rotate; } cases[] = {
        {{"rotate=90"}, 90}, {{"rotate=180"}, 180}, {{"rotate=270"}, 270},
        {{"rotate=0"}, 0}, {{"rotate=45"}, 0}, {{"rotate=270", "rotate=45"}, 270},
        {{"rotate=180", "rotate=90"}, 90},
    };
    for (const auto& c : cases) EXPECT_EQ(Snapper(c.words).table.ROTATE, c.rotate) << c.words.back();
}

TEST(ToolOptions, BorderColourIsAHexScan) {
    // The value is read as hex with an optional 0x prefix and any leading space skipped, and
    // reading stops at the first non-hex character: "12g" gives 0x12. A later word replaces an
    // earlier one.
    const struct { std::vector<std::string> words; std::uint32_t colour; } cases[] = {
        {{"border_color=ff0000"}, 0xff0000}, {{"border_color=0000ff"}, 0x0000ff},
        {{"border_color=0xABC"}, 0xabc},     {{"border_color=ff", "border_color=0"}, 0},
        {{"border_color= 7"}, 7},            {{"border_color=12g"}, 0x12},
    };
    for (const auto& c : cases) EXPECT_EQ(Snapper(c.words).table.BORDER_COLOR, c.colour) << c.words.back();
}

TEST(ToolOptions, EachToolTakesOnlyItsOwnKeys) {
    // The snapper ignores the player's blocks, speed and pause words, leaving their defaults, and
    // the player ignores both log words.
    const ToolOptions s = Snapper({"blocks=4", "speed=3", "pause=100"});
    EXPECT_EQ(s.table.BLOCKS, 1);
    EXPECT_EQ(s.table.Speed, 1);
    EXPECT_EQ(s.pause, 0);
    const ToolOptions p = Player({"blocks=4", "speed=3", "pause=100", "log", "log=x.txt"});
    EXPECT_EQ(p.table.BLOCKS, 4);
    EXPECT_EQ(p.table.Speed, 3);
    EXPECT_EQ(p.pause, 100);
    EXPECT_EQ(p.logPath, "");
}

TEST(ToolOptions, StampWord) {
    EXPECT_TRUE(Snapper({"stamp"}).table.stamp);
    EXPECT_TRUE(Player({"stamp"}).table.stamp);
    EXPECT_FALSE(Player({"stamp", "nostamp"}).table.stamp) << "every tool takes the no forms";
    const struct { std::vector<std::string> words; bool stamp; } cases[] = {
        {{"stamp"}, true}, {{"stamp", "nostamp"}, false}, {{"nostamp", "stamp"}, true}, {{}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.words;
        args.insert(args.end(), {"stamp", "out.avi"});  // a file named "stamp" is a file
        // The flag comes only from the words before the two file names, and the last of stamp and
        // nostamp wins.
        const ParseResult r = ParseToolOptions(args, TableTool::Renderer);
        ASSERT_TRUE(r.options);
        EXPECT_EQ(r.options->table.stamp, c.stamp) << ::testing::PrintToString(c.words);
        EXPECT_EQ(r.options->input, "stamp");
    }
}

TEST(ToolOptions, LogWords) {
    // A bare "log" names the log after the output, so out.jpg gives out.jpg.log, and log=path uses
    // the path as typed however long it is. "logfile" is not a log word, and a later bare log
    // replaces log=.
    EXPECT_EQ(Snapper({}).logPath, "");
    EXPECT_EQ(Snapper({"log"}).logPath, "out.jpg.log");
    EXPECT_EQ(Snapper({"log=run.txt"}).logPath, "run.txt");
    EXPECT_EQ(Snapper({"logfile"}).logPath, "");  // log must be the whole word
    EXPECT_EQ(Snapper({"log=run.txt", "log"}).logPath, "out.jpg.log");
    const std::string longPath = "/tmp/" + std::string(2000, 'a') + ".txt";
    EXPECT_EQ(Snapper({"log=" + longPath}).logPath, longPath);
}

TEST(ToolOptions, FileNamesAreNeverScanned) {
    // The last two words are always the files, even when they look like options: cols=7 becomes
    // the input and rotate=90 the output, and neither is applied.
    const ParseResult r = ParseToolOptions({"cols=2", "cols=7", "rotate=90"}, TableTool::Snapper);
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->table.COLS, 2);
    EXPECT_EQ(r.options->table.ROTATE, 0);
    EXPECT_EQ(r.options->input, "cols=7");
    EXPECT_EQ(r.options->output, "rotate=90");
    const std::string longName(5000, 'v');
    EXPECT_EQ(ParseToolOptions({longName}, TableTool::Player).options->input, longName);
}

TEST(ToolOptions, UsageLinesNameTheProgramsAsInstalled) {
    // Each usage line lists only the words that tool takes, in a fixed order, and ends with the
    // file names.
    EXPECT_STREQ(UsageLine(TableTool::Snapper),
                 "Usage: GridSnapper [begin=] [end=] [cols=] [rows=] [width=] [height=] [hmirror] "
                 "[vmirror] [rotate=] [border=] [border_color=] [log[=]] [stamp] infile outfile\n");
    EXPECT_STREQ(UsageLine(TableTool::Player),
                 "Usage: GridPlayer [begin=] [end=] [cols=] [rows=] [blocks=] [width=] [height=] "
                 "[hmirror] [vmirror] [rotate=] [speed=] [border=] [border_color=] [pause=] [stamp] infile\n");
    for (TableTool tool : {TableTool::Player, TableTool::Snapper, TableTool::Renderer})
        EXPECT_EQ(std::string(UsageLine(tool)).find(".exe"), std::string::npos) << ToolName(tool);
}

TEST(ToolOptions, TooFewFileNamesHelpAndVersionAnswerInsteadOfRunning) {
    const std::string snapperUsage = UsageLine(TableTool::Snapper);
    const std::string playerUsage = UsageLine(TableTool::Player);
    const std::string rendererUsage = UsageLine(TableTool::Renderer);
    const std::string snapperHelp = HelpText(TableTool::Snapper);
    const std::string playerHelp = HelpText(TableTool::Player);
    const std::string rendererHelp = HelpText(TableTool::Renderer);
    struct Case {
        std::vector<std::string> args;
        TableTool tool;
        std::string answer;
        int exitCode;
        bool help, version;
    };
    // A call with too few file names is answered with the usage line instead of running: exit code
    // 0 for a bare call or a snapper given only its input, and 1 for the renderer given one word.
    // Help and version are found anywhere among the words, and whichever comes first decides the
    // answer.
    const Case cases[] = {
        {{}, TableTool::Player, playerUsage, 0, false, false},
        {{"in.mp4"}, TableTool::Snapper, snapperUsage, 0, false, false},
        {{}, TableTool::Renderer, rendererUsage, 0, false, false},
        {{"out.avi"}, TableTool::Renderer, rendererUsage, 1, false, false},  // a batch line cut short
        {{"--help"}, TableTool::Player, playerHelp, 0, true, false},
        {{"-h"}, TableTool::Snapper, snapperHelp, 0, true, false},
        {{"-h"}, TableTool::Renderer, rendererHelp, 0, true, false},
        // Anywhere on the line, even where a file name would stand.
        {{"cols=2", "in.mp4", "--help"}, TableTool::Snapper, snapperHelp, 0, true, false},
        {{"--help", "in.mp4"}, TableTool::Snapper, snapperHelp, 0, true, false},
        {{"--version"}, TableTool::Player, "GridPlayer 3.0\n", 0, false, true},
        {{"--version"}, TableTool::Snapper, "GridSnapper 3.0\n", 0, false, true},
        {{"in.mp4", "out.avi", "--version", "-h"}, TableTool::Renderer, "GridRenderer 3.0\n", 0, false, true},
        {{"-h", "--version"}, TableTool::Renderer, rendererHelp, 0, true, false},  // the first one wins
    };
    for (const Case& c : cases) {
        const ParseResult r = ParseToolOptions(c.args, c.tool);
        const std::string name = std::string(ToolName(c.tool)) + " " + ::testing::PrintToString(c.args);
        EXPECT_FALSE(r.options) << name;
        EXPECT_EQ(r.answer, c.answer) << name;
        EXPECT_EQ(r.exitCode, c.exitCode) << name;
        EXPECT_EQ(r.askedForHelp, c.help) << name;
        EXPECT_EQ(r.askedForVersion, c.version) << name;
    }
    // Words that only look like the flags are words like any other.
    const ParseResult run = ParseToolOptions({"--helpful", "-hx", "--version2", "in.mp4"}, TableTool::Player);
    ASSERT_TRUE(run.options);
    EXPECT_EQ(run.options->input, "in.mp4");
}

TEST(OutputSize, DerivedFromTheSourceAspect) {
    // A missing width defaults to 1920, and a missing side is scaled as width × rows × srcH ÷
    // (cols × srcW), truncated. For 4×4 at 1280×720 that is 1080. Rotation by 90 or 270 swaps the
    // source sides, giving 1920 × 1280 ÷ 720 = 3413, while 180 does not. A given height works the
    // other way: 600 × 3 × 640 ÷ (2 × 480) = 1200.
    const struct {
        int width, height, cols, rows, rotate, srcW, srcH, outW, outH;
    } cases[] = {
        {-1, -1, 4, 4, 0, 1280, 720, 1920, 1080},
        {-1, -1, 4, 4, 90, 1280, 720, 1920, 3413},
        {-1, -1, 4, 4, 270, 1280, 720, 1920, 3413},
        {-1, 600, 3, 2, 0, 640, 480, 1200, 600},
        {1000, -1, 3, 2, 0, 640, 480, 1000, 500},
        {800, 600, 7, 3, 90, 640, 480, 800, 600},  // both given: used as they are
        {-1, -1, 10, 10, 0, 1920, 1080, 1920, 1080},
        {-1, -1, 3, 1, 180, 100, 100, 1920, 640},
    };
    for (const auto& c : cases) {
        const auto size = DeriveOutputSize(c.width, c.height, c.cols, c.rows, c.rotate, c.srcW, c.srcH);
        ASSERT_TRUE(size) << c.width << " " << c.height;
        EXPECT_EQ(size->width, c.outW) << c.cols << "x" << c.rows << " rotate " << c.rotate;
        EXPECT_EQ(size->height, c.outH) << c.cols << "x" << c.rows << " rotate " << c.rotate;
    }
}

TEST(OutputSize, NothingWhenItWouldDivideByZeroOrOverflow) {
    // A zero source size, zero columns or zero rows gives no size. So does a result beyond int:
    // 2e9 × 100 × 1000 ÷ 1 is far too large.
    EXPECT_FALSE(DeriveOutputSize(-1, -1, 4, 4, 0, 0, 0));
    EXPECT_FALSE(DeriveOutputSize(-1, -1, 0, 4, 0, 1280, 720));
    EXPECT_FALSE(DeriveOutputSize(-1, 500, 4, 0, 0, 1280, 720));
    EXPECT_FALSE(DeriveOutputSize(2000000000, -1, 1, 100, 0, 1, 1000));
    // Both given: the source size does not matter.
    EXPECT_TRUE(DeriveOutputSize(640, 480, 4, 4, 0, 0, 0));
}

// Every table tool resolves its table here, so a picture too large to allocate is
// refused before anything is made, whether its size was given or derived.
TEST(ResolveTable, RefusesPicturesBeyondTheSizeLimit) {
    struct Case {
        std::vector<std::string> words;
        const char* reason;  // empty: accepted
    };
    // The source is taken as 1280×720, so width=2000000000 on a 2×2 table derives a height of
    // 1125000000. The limits are 32768 on a side and 2^28 pixels in all, and reaching a limit
    // exactly is accepted: 32768×8192 and 16384×16384 both have 268435456 pixels.
    const Case cases[] = {
        {{"cols=2", "rows=2", "width=60000", "height=60000"},
         "a table picture of 60000x60000 is larger than the limit of 32768 pixels on a side"},
        {{"cols=2", "rows=2", "width=2000000000"},
         "a table picture of 2000000000x1125000000 is larger than the limit of 32768 pixels on a side"},
        {{"cols=2", "rows=2", "width=100", "height=32769"},
         "a table picture of 100x32769 is larger than the limit of 32768 pixels on a side"},
        {{"cols=2", "rows=2", "width=20000", "height=20000"},
         "a table picture of 20000x20000 has 400000000 pixels, more than the limit of 268435456 (2^28) in all"},
        // Derived: 32768 wide at the source's aspect is 18432 high.
        {{"cols=1", "rows=1", "width=32768"},
         "a table picture of 32768x18432 has 603979776 pixels, more than the limit of 268435456 (2^28) in all"},
        {{"cols=2", "rows=2", "width=32768", "height=8192"}, ""},
        {{"cols=2", "rows=2", "width=16384", "height=16384"}, ""},
        {{"cols=2", "rows=2", "width=32768", "height=1"}, "height=1 leaves cells lower than one pixel (2 rows, border 0)"},
    };
    for (const TableTool tool : {TableTool::Player, TableTool::Snapper, TableTool::Renderer}) {
        for (const Case& c : cases) {
            std::vector<std::string> args = c.words;
            args.push_back("in.mp4");
            if (tool != TableTool::Player) args.push_back("out.jpg");
            const ParseResult parsed = ParseToolOptions(args, tool);
            ASSERT_TRUE(parsed.options);
            ToolOptions options = *parsed.options;
            // The snapper is checked against its own cell limit and the two other tools against
            // the played limit.
            const int maxCells = tool == TableTool::Snapper ? kMaxPictureCells : kMaxPlayedCells;
            const auto why = ResolveTable(options, 1280, 720, maxCells);
            EXPECT_EQ(why.value_or(""), c.reason) << ToolName(tool) << " " << c.words[2];
        }
    }
    // A canvas at the side limit with exactly the pixel limit in all gives no message.
    EXPECT_FALSE(CheckCanvasSize(kMaxCanvasSide, static_cast<int>(kMaxCanvasPixels / kMaxCanvasSide)));
}

TEST(TimeRange, Normalised) {
    // Negative times become 0 and a begin after the end is swapped: 20..10 gives 10..20, and 5..-1
    // becomes 5..0 and then 0..5.
    const struct { double begin, end, outBegin, outEnd; } cases[] = {
        {0, 0, 0, 0}, {20, 0, 0, 20}, {20, 10, 10, 20}, {-5, 10, 0, 10}, {5, -1, 0, 5}, {3, 7, 3, 7},
    };
    for (const auto& c : cases) {
        const TimeRange r = NormaliseTimeRange(c.begin, c.end);
        EXPECT_DOUBLE_EQ(r.begin, c.outBegin) << c.begin << ".." << c.end;
        EXPECT_DOUBLE_EQ(r.end, c.outEnd) << c.begin << ".." << c.end;
    }
}

TEST(ToolOptions, RendererWordsAndTheirNoForms) {
    // The desktop program's own line for a single save, then the batch's forms.
    const ParseResult single = ParseToolOptions(
        {"begin=0", "end=179.96", "cols=4", "rows=4", "blocks=2", "width=1280", "height=720",
         "nohmirror", "novmirror", "rotate=0", "fps=12.5", "FOURCC=MJPG", "speed=3", "border=2",
         "border_color=ffffff", "in.mp4", "out.avi"},
        TableTool::Renderer);
    ASSERT_TRUE(single.options);
    const ToolOptions& o = *single.options;
    EXPECT_EQ(o.input, "in.mp4");
    EXPECT_EQ(o.output, "out.avi");
    EXPECT_DOUBLE_EQ(o.end, 179.96);
    EXPECT_EQ(o.table.COLS, 4);
    EXPECT_EQ(o.table.BLOCKS, 2);
    EXPECT_EQ(o.table.Speed, 3);
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 720);
    EXPECT_EQ(o.table.ROTATE, 0);
    EXPECT_FALSE(o.table.hmirror);
    EXPECT_DOUBLE_EQ(o.fps, 12.5);
    EXPECT_EQ(o.fourcc, "MJPG");
    EXPECT_EQ(o.table.BORDER_COLOR, 0xffffffu);

    struct Case {
        std::vector<std::string> words;
        int width, height;
        bool hmirror;
        double fps;
        std::string fourcc;
    };
    // Without renderer words, fps is 0 and the FOURCC is XVID. The no-forms reset width, height,
    // hmirror and fps. The pause and log words belong to other tools, so pause stays 0 and there
    // is no log path.
    const Case cases[] = {
        {{}, -1, -1, false, 0, "XVID"},
        {{"width=640", "nowidth", "noheight"}, -1, -1, false, 0, "XVID"},
        {{"nowidth", "width=640", "height=480"}, 640, 480, false, 0, "XVID"},
        {{"hmirror", "nohmirror"}, -1, -1, false, 0, "XVID"},
        {{"nohmirror", "hmirror"}, -1, -1, true, 0, "XVID"},
        {{"fps=30", "nofps"}, -1, -1, false, 0, "XVID"},
        {{"nofps", "fps=29.97", "FOURCC=DIVX"}, -1, -1, false, 29.97, "DIVX"},
        {{"pause=40", "log"}, -1, -1, false, 0, "XVID"},  // not the renderer's words
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.words;
        args.push_back("in.mp4");
        args.push_back("out.avi");
        const ParseResult r = ParseToolOptions(args, TableTool::Renderer);
        ASSERT_TRUE(r.options);
        EXPECT_EQ(r.options->width, c.width) << ::testing::PrintToString(c.words);
        EXPECT_EQ(r.options->height, c.height) << ::testing::PrintToString(c.words);
        EXPECT_EQ(r.options->table.hmirror, c.hmirror) << ::testing::PrintToString(c.words);
        EXPECT_DOUBLE_EQ(r.options->fps, c.fps) << ::testing::PrintToString(c.words);
        EXPECT_EQ(r.options->fourcc, c.fourcc) << ::testing::PrintToString(c.words);
        EXPECT_EQ(r.options->pause, 0);
        EXPECT_TRUE(r.options->logPath.empty());
    }
    EXPECT_FALSE(ParseToolOptions({"out.avi"}, TableTool::Renderer).options);
}

// --help says what the tool is for and lists every word its parser takes, with the
// usage line a wrong call prints first, an example and the manual page.
TEST(ToolOptions, HelpListsEveryWordTheParserTakes) {
    for (TableTool tool : {TableTool::Player, TableTool::Snapper, TableTool::Renderer}) {
        // The help must begin with the usage line, mention every word OptionWords lists, carry the
        // fixed parts and the man page line, and end with a newline.
        const std::string help = HelpText(tool);
        const std::string name = ToolName(tool);
        EXPECT_EQ(help.rfind(UsageLine(tool), 0), 0u) << name << ":\n" << help;
        for (std::string_view word : OptionWords(tool))
            EXPECT_NE(help.find(word), std::string::npos) << name << " lacks " << word << ":\n" << help;
        for (const char* part : {"Words:", "Example:", "default: 10 x 10", "00BBGGRR", "RRGGBB", "infile"})
            EXPECT_NE(help.find(part), std::string::npos) << name << " lacks " << part << ":\n" << help;
        EXPECT_NE(help.find("\nSee man " + name + ".\n"), std::string::npos) << help;
        EXPECT_EQ(help.back(), '\n');
        EXPECT_EQ(help.find(".exe"), std::string::npos) << help;
    }
    // Read as running text, whatever the line breaks.
    const auto text = [](TableTool tool) {
        std::string words;
        std::istringstream in(HelpText(tool));
        for (std::string word; in >> word;) words += word + " ";
        return words;
    };
    EXPECT_NE(text(TableTool::Renderer).find("fps=0 or nofps: the source's rate"), std::string::npos);
    // The limits the tools check.
    const auto most = [](int cells) { return "at most " + std::to_string(cells) + " cells"; };
    EXPECT_NE(text(TableTool::Snapper).find(most(kMaxPictureCells)), std::string::npos);
    EXPECT_NE(text(TableTool::Player).find(most(kMaxPlayedCells)), std::string::npos);
}

/*
 * Runs the GridPlayer program as a child process on a 41-frame coded video and checks its exact
 * standard output, error text and exit code. The fixture writes the video once for the whole
 * suite. Play puts the program path in front of the arguments, and Report builds the settings
 * block that each successful run prints before its progress lines. The tests cover progress and
 * the closing "Finished!", usage, help and version answers, refusals that exit with 1, and the
 * message given when no display is reachable.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame_video.h"
#include "process.h"

using namespace quiltor::testing;

namespace {

// Report puts this line on both sides of the settings block, so the progress lines follow the
// second copy.
const std::string kSeparator = "\n-------------------------------------------------------------\n";

// A 41-frame video: a 2 x 2 table gets L = 10 frames per cell.
class GridPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Kept in a static pointer that is set once and shared, so every test plays the same file
        // without writing it again.
        video_ = new std::string(NewTempDir() + "/coded.mkv");
        WriteCodedVideo(*video_, {.frames = 41, .width = 32, .height = 24});
    }

    // The arguments are taken by value, so putting the program path first leaves the caller's
    // vector untouched.
    static ProcessResult Play(std::vector<std::string> args) {
        args.insert(args.begin(), ProgramPath("GridPlayer"));
        return RunProcess(args);
    }

    // The output name is fixed as result.avi here, whatever the arguments say.
    static std::string Report(const std::string& input, const std::string& body) {
        return kSeparator + "Input file:\t" + input + "\nOutput file:\tresult.avi\n" + body + kSeparator;
    }

    static std::string* video_;
};

std::string* GridPlayerTest::video_;

}  // namespace

// Each case's expected output is the report, then its progress lines, then "Finished!". An empty
// progress string means the player printed no "Processed" line at all.
TEST_F(GridPlayerTest, ReportProgressAndEnd) {
    struct Case {
        std::vector<std::string> words;
        std::string body;
        std::string progress;
    };
    const Case cases[] = {
        // Speed 3 with L = 10: steps at 0, 3, 6, 9, numbered 1 to 4 of the 4 made.
        {{"cols=2", "rows=2", "width=64", "speed=3"},
         "Time:\t\tbegin=0\tend=0\nResolution:\t64x48\nTable:\t\t2x2\nBlocks:\t\t1\n"
         "Border:\t\t0 (0)\nSpeed:\t\t3\nOperations:\t",
         "Processed: 0% (1 / 4)\nProcessed: 1% (2 / 4)\nProcessed: 2% (3 / 4)\nProcessed: 3% (4 / 4)\n"},
        // A begin alone becomes the end; 0 s to 0.4 s is frames 0 to 10, L = 10 / 4 = 2.
        {{"cols=2", "rows=2", "height=60", "blocks=2", "border=3", "border_color=ff00",
          "rotate=270", "hmirror", "vmirror", "begin=0.4"},
         "Time:\t\tbegin=0\tend=0.4\nResolution:\t45x60\nTable:\t\t2x2\nBlocks:\t\t2\n"
         "Border:\t\t3 (ff00)\nSpeed:\t\t1\nOperations:\trotate=270\thmirror\tvmirror",
         "Processed: 0% (1 / 2)\nProcessed: 1% (2 / 2)\n"},
        // One frame per cell: L - 1 = 0, shown as 0%.
        {{"cols=4", "rows=1", "width=64", "end=0.16"},
         "Time:\t\tbegin=0\tend=0.16\nResolution:\t64x12\nTable:\t\t4x1\nBlocks:\t\t1\n"
         "Border:\t\t0 (0)\nSpeed:\t\t1\nOperations:\t",
         "Processed: 0% (1 / 1)\n"},
        // More cells than frames: no step at all.
        {{"cols=7", "rows=7", "width=70", "pause=5"},
         "Time:\t\tbegin=0\tend=0\nResolution:\t70x52\nTable:\t\t7x7\nBlocks:\t\t1\n"
         "Border:\t\t0 (0)\nSpeed:\t\t1\nOperations:\t",
         ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.words;
        // The input file goes last, after all key=value words, as the usage line orders them.
        args.push_back(*video_);
        const ProcessResult r = Play(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, Report(*video_, c.body) + c.progress + "Finished!\n")
            << ::testing::PrintToString(c.words);
    }
}

TEST_F(GridPlayerTest, UsageAndRefusals) {
    const std::string usageLine =
        "Usage: GridPlayer [begin=] [end=] [cols=] [rows=] [blocks=] [width=] [height=] "
        "[hmirror] [vmirror] [rotate=] [speed=] [border=] [border_color=] [pause=] [stamp] infile\n";
    // The help begins with the usage line and ends naming the manual page.
    const std::string help = "\nSee man GridPlayer.\n";
    // Where `end` is empty the whole output must equal `out`. Otherwise `out` must be the start of
    // the output and `end` its tail.
    const struct { std::vector<std::string> args; std::string out, end; } answers[] = {
        {{}, usageLine, ""}, {{"--help"}, usageLine, help}, {{"-h"}, usageLine, help},
        {{"cols=2", "--help", *video_}, usageLine, help}, {{"--version"}, "GridPlayer 3.0\n", ""},
    };
    for (const auto& a : answers) {
        const ProcessResult usage = Play(a.args);
        EXPECT_EQ(usage.exitCode, 0) << ::testing::PrintToString(a.args);
        if (a.end.empty()) {
            EXPECT_EQ(usage.out, a.out) << ::testing::PrintToString(a.args);
        } else {
            // rfind from position 0 can only match at 0, so this checks that the output starts
            // with the usage line.
            EXPECT_EQ(usage.out.rfind(a.out, 0), 0u) << ::testing::PrintToString(a.args) << usage.out;
            // Strictly greater, so the help has some text between the usage line and its closing
            // line.
            EXPECT_GT(usage.out.size(), a.out.size() + a.end.size()) << usage.out;
            EXPECT_EQ(usage.out.substr(usage.out.size() - a.end.size()), a.end) << usage.out;
        }
        EXPECT_EQ(usage.err, "") << ::testing::PrintToString(a.args);
    }

    // A name inside a fresh temporary folder, so no such file exists when GridPlayer tries to open
    // it.
    const std::string missing = NewTempDir() + "/missing.mp4";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Each refusal must exit with 1, print its reason on the error stream and leave standard
    // output empty.
    const Case cases[] = {
        {{"cols=0", *video_}, "GridPlayer: cols=0 is out of range (1 to 100)\n"},
        {{"cols=16", "rows=15", *video_}, "GridPlayer: a table of 16x15 has 240 cells, more than 225\n"},
        {{"speed=0", *video_}, "GridPlayer: speed=0 is out of range (at least 1)\n"},
        {{"blocks=-1", *video_}, "GridPlayer: blocks=-1 is out of range (at least 1)\n"},
        {{"cols=2", "border=1", "width=4", "height=40", *video_},
         "GridPlayer: width=4 leaves cells narrower than one pixel (2 columns, border 1)\n"},
        {{"cols=2", "rows=2", "width=60000", "height=60000", *video_},
         "GridPlayer: a table picture of 60000x60000 is larger than the limit of 32768 pixels on a side\n"},
        {{"width=640", missing}, "GridPlayer: cannot open " + missing + " to derive the size of the table\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = Play(c.args);
        EXPECT_EQ(r.exitCode, 1) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }

    // With both sizes given an unreadable video is a table without steps, as any
    // unreadable source is.
    const ProcessResult both = Play({"cols=2", "rows=2", "width=64", "height=48", missing});
    EXPECT_EQ(both.exitCode, 0) << both.err;
    EXPECT_NE(both.out.find("Resolution:\t64x48\n"), std::string::npos);
    // 10 is the length of "Finished!\n", so this compares the last line of the output.
    EXPECT_EQ(both.out.substr(both.out.size() - 10), "Finished!\n");
}

TEST_F(GridPlayerTest, WithoutADisplayItSaysSo) {
    // The child inherits the environment when it is started, so the display variables are cleared
    // just before Play. QT_QPA_PLATFORM is saved so it can be set back afterwards for the tests
    // that follow.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string saved = platform ? platform : "";
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const ProcessResult r = Play({*video_});
    // It is set back only when it held a non-empty value before.
    if (!saved.empty()) setenv("QT_QPA_PLATFORM", saved.c_str(), 1);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "GridPlayer: a display is needed to show the table (set DISPLAY or WAYLAND_DISPLAY)\n");
}

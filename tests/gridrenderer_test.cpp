/*
 * Tests the GridRenderer command-line tool by running it as a child process on small generated
 * videos and checking what it writes. The suite fixture builds three sources once and shares them:
 * a 241-frame lossless video, an H.264 copy of it, and a 30-frame marked video whose white right
 * band shows orientation. Each test gets a fresh output folder and runs the tool through Render.
 * It then checks the written frames against the source frames the tool should place in each cell,
 * using PlannedFrame and the shared TableLayout. The report, stderr messages, exit codes and
 * leftover files are checked too.
 */
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include "compositor/table_layout.h"
#include "compositor/tool_options.h"
#include "frame_video.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::testing;
namespace fs = std::filesystem;

namespace {

// Frames the parameter block of the tool's report; ReportAndProgress expects it before and after
// the parameter lines.
const std::string kSeparator = "\n-------------------------------------------------------------\n";

// A 241-frame lossless video and its H.264 copy, and a marked one for orientation.
class GridRendererTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so every test reads the same three source files instead of
    // encoding its own; the paths are held in heap strings behind static pointers.
    static void SetUpTestSuite() {
        dir_ = new std::string(NewTempDir());
        lossless_ = new std::string(*dir_ + "/coded.mkv");
        WriteCodedVideo(*lossless_, {.frames = 241, .width = 32, .height = 24});
        h264_ = new std::string(*dir_ + "/coded.mp4");
        TranscodeToH264(*lossless_, *h264_, 30);
        marked_ = new std::string(*dir_ + "/marked.mkv");
        WriteCodedVideo(*marked_, {.frames = 30, .width = 64, .height = 48, .look = FrameLook::Marked});
    }

    // A fresh folder per test, so the existence checks for outputs and .part files only see what
    // the current test made.
    void SetUp() override { out_ = NewTempDir(); }

    // The argument vector is taken by value so the program path can be prepended as the first
    // argument without touching the caller's list.
    static ProcessResult Render(std::vector<std::string> args) {
        args.insert(args.begin(), ProgramPath("GridRenderer"));
        return RunProcess(args);
    }

    // Reads every frame the FFmpeg backend can decode; an unreadable or missing file gives an
    // empty vector, which the frame-count assertions then catch.
    static std::vector<cv::Mat> ReadFrames(const std::string& path) {
        std::vector<cv::Mat> frames;
        cv::VideoCapture capture(path, cv::CAP_FFMPEG);
        cv::Mat frame;
        while (capture.read(frame)) frames.push_back(frame.clone());
        return frames;
    }

    // The frame the plan puts in cell i at step n: each block starts its cells at
    // B0 + b x blockLen x C + i x blockLen, then reads `speed` frames per step; a step
    // past the cell's stretch shows the stretch's last frame (the one before the next
    // stretch's first). A frame past the 241 of the video shows black (-1).
    static int PlannedFrame(double B0, int L, int blocks, int cells, int speed, int cell, int step) {
        // Length of one block in source frames, possibly fractional; with L = 60 and blocks = 2 it
        // is 30.
        const double blockLen = static_cast<double>(L) / blocks;
        // Position within the cell's stretch is kept in long long, so speed = 2147483647 at step 1
        // does not overflow int.
        const long long pos = static_cast<long long>(step) * speed;
        const int b = static_cast<int>(std::trunc(pos / blockLen));
        long long firstPos = pos;
        // Walks back in steps of `speed` to the first position that still falls in block b. The
        // frame is then counted from where this block's reading began, not from the start of the
        // stretch.
        while (firstPos - speed >= 0 && static_cast<int>(std::trunc((firstPos - speed) / blockLen)) == b)
            firstPos -= speed;
        // Worked case from the first test (B0 0, L 60, one block, 4 cells, speed 1): cell 2 at
        // step 5 gives pos 5, b 0, firstPos 0, start 120, and the frame 120 + 5 + 1 - 1 = 125.
        const double start = B0 + b * blockLen * cells + cell * blockLen;
        // Last frame of the stretch, but never below its start even when blockLen is under one
        // frame.
        const long long last = std::max(static_cast<long long>(start), static_cast<long long>(start + blockLen) - 1);
        // A step reads `speed` frames and shows the last one read, capped at the stretch's end.
        // With speed 50 at step 1, 50 + 49 is past 59, so the cell shows start + 59.
        const long long frame = std::min(static_cast<long long>(start) + pos - firstPos + speed - 1, last);
        // Frames past the 241 the source holds come out as -1, the value compared against
        // DecodeRegion for a black cell.
        return frame < 241 ? static_cast<int>(frame) : -1;
    }

    // Suite-wide paths set in SetUpTestSuite; they stay null until it runs.
    static std::string* dir_;
    static std::string* lossless_;
    static std::string* h264_;
    static std::string* marked_;
    // Per-test output folder, replaced in every SetUp.
    std::string out_;
};

std::string* GridRendererTest::dir_;
std::string* GridRendererTest::lossless_;
std::string* GridRendererTest::h264_;
std::string* GridRendererTest::marked_;

}  // namespace

// Renders the same argument sets from the lossless and the H.264 source. For every step and cell,
// it decodes the number stamped in the cell's middle and compares it with PlannedFrame.
TEST_F(GridRendererTest, FramesShowThePlannedSourceFrames) {
    // B0 is the range's first source frame and L the frames each cell gets. For example, begin=1
    // end=9 at the source's 25 fps is frames 25 to 225, and 200 frames over 6 cells truncates to L
    // = 33.
    struct Case {
        std::vector<std::string> words;
        int cols, rows, blocks, speed;
        double B0;
        int L;
    };
    const Case cases[] = {
        {{"cols=2", "rows=2"}, 2, 2, 1, 1, 0, 60},
        {{"cols=3", "rows=2", "blocks=3", "begin=1", "end=9"}, 3, 2, 3, 1, 25, 33},
        {{"cols=2", "rows=2", "blocks=2", "speed=3", "FOURCC=XVID"}, 2, 2, 2, 3, 0, 60},
        {{"cols=1", "rows=3", "blocks=4", "speed=2", "end=4.4", "rotate=90", "hmirror", "vmirror"},
         1, 3, 4, 2, 0, 36},
        {{"cols=2", "rows=1", "speed=3", "rotate=180", "border=2", "border_color=ff"}, 2, 1, 1, 3, 0, 120},
        // Steps longer than a cell's stretch of 60 frames: one step, every cell showing its
        // stretch's last frame, and the largest step still ends at once; a step of 50
        // runs past the stretch at its second step, which shows the last frame too.
        {{"cols=2", "rows=2", "speed=100"}, 2, 2, 1, 100, 0, 60},
        {{"cols=2", "rows=2", "speed=2147483647"}, 2, 2, 1, 2147483647, 0, 60},
        {{"cols=2", "rows=2", "speed=50"}, 2, 2, 1, 50, 0, 60},
    };
    // Both sources must give identical cell frames, so lossy decoding and seeking in the H.264
    // copy are checked as well as the lossless file.
    for (const std::string* video : {lossless_, h264_}) {
        for (const Case& c : cases) {
            const std::string output = out_ + "/table.avi";
            std::vector<std::string> args = c.words;
            // MJPG is added only when the case's last word is not already a FOURCC word. That is
            // how the XVID case keeps its own codec.
            if (args.back().rfind("FOURCC=", 0) != 0) args.push_back("FOURCC=MJPG");
            // Each cell is asked to be 48 pixels square, so the layout rebuilt below matches the
            // picture the tool writes.
            args.push_back("width=" + std::to_string(48 * c.cols));
            args.push_back("height=" + std::to_string(48 * c.rows));
            args.push_back(*video);
            args.push_back(output);
            const ProcessResult r = Render(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err, "") << "no step past a stretch is a video cut short";
            const std::vector<cv::Mat> frames = ReadFrames(output);
            // Steps are L divided by speed, rounded up: L 10 at speed 3 gives 4. The sum is
            // widened so that speed 2147483647 gives (60 + 2147483646) / 2147483647 = 1 without
            // overflow.
            const int steps = static_cast<int>((static_cast<long long>(c.L) + c.speed - 1) / c.speed);
            ASSERT_EQ(static_cast<int>(frames.size()), steps) << ::testing::PrintToString(args);

            // Rebuilds the tool's own layout from the same sizes and border to find each cell's
            // rectangle in the written picture.
            TableParams p;
            p.COLS = c.cols;
            p.ROWS = c.rows;
            p.WIDTH = 48 * c.cols;
            p.HEIGHT = 48 * c.rows;
            for (const auto& w : c.words)
                if (w.rfind("border=", 0) == 0) p.BORDER = std::stoi(w.substr(7));
            const TableLayout layout = ComputeLayout(p);
            for (int n = 0; n < steps; ++n) {
                for (int i = 0; i < layout.cellCount(); ++i) {
                    // The middle of the cell: mirrors blacken an edge, codecs blur them.
                    const CellRect r = layout.cell(i);
                    // Only the middle half of the cell is decoded, w/4 to 3w/4 and h/4 to 3h/4.
                    const cv::Rect middle(r.x + r.w / 4, r.y + r.h / 4, r.w / 2, r.h / 2);
                    ASSERT_EQ(DecodeRegion(frames[n], middle),
                              PlannedFrame(c.B0, c.L, c.blocks, c.cols * c.rows, c.speed, i, n))
                        << ::testing::PrintToString(args) << " step " << n << " cell " << i;
                }
            }
            if (p.BORDER > 0) {
                // Pixels are in OpenCV's BGR order, so channel 2 is red and channel 0 blue; the
                // corner lies in the border when BORDER > 0.
                const cv::Vec3b corner = frames[0].at<cv::Vec3b>(0, 0);
                EXPECT_GT(corner[2], 200) << "red border";
                EXPECT_LT(corner[0], 60);
            }
        }
    }
}

// One 64 x 48 marked frame in a single 64 x 64 cell, rendered once per turning word. Each case
// checks that the white band lands where that turn should put it.
TEST_F(GridRendererTest, MirrorsAndRotationsTurnTheCells) {
    // The marked frame has a white band at its right.
    struct Case {
        std::string word;
        cv::Point whiteAt;  // inside the 64 x 64 picture
    };
    const Case cases[] = {
        {"nohmirror", {58, 32}}, {"hmirror", {6, 32}},   {"rotate=90", {32, 58}},
        {"rotate=270", {32, 6}}, {"rotate=180", {6, 32}}, {"vmirror", {58, 32}},
    };
    for (const Case& c : cases) {
        const std::string output = out_ + "/turned.avi";
        const ProcessResult r = Render({c.word, "cols=1", "rows=1", "width=64", "height=64",
                                        "FOURCC=MJPG", *marked_, output});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<cv::Mat> frames = ReadFrames(output);
        // The 30-frame source gives 29 written frames, one fewer than its count, as the 241-frame
        // source gives 240 in the rate check below.
        ASSERT_EQ(frames.size(), 29u);
        const cv::Vec3b white = frames[0].at<cv::Vec3b>(c.whiteAt);
        EXPECT_GT(std::min({white[0], white[1], white[2]}), 200) << c.word;
    }
}

// Checks the exact report and progress lines, then that the written file's frame rate follows
// fps=, nofps and fps=0.
TEST_F(GridRendererTest, ReportAndProgress) {
    const std::string output = out_ + "/report.avi";
    // Only width is given; the report's 64x48 keeps the source's 32x24 shape.
    const ProcessResult r = Render({"cols=2", "rows=2", "blocks=2", "width=64", "nofps", "speed=3",
                                    "FOURCC=MJPG", "begin=1", "end=2.6", "border=1",
                                    "border_color=ffffff", "hmirror", *lossless_, output});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Frames 25 to 65: L = 10, steps 0, 3, 6, 9.
    EXPECT_EQ(r.out, kSeparator + "Input file:\t" + *lossless_ + "\nOutput file:\t" + output +
                         "\nTime:\t\tbegin=1\tend=2.6\nResolution:\t64x48\nTable:\t\t2x2\n"
                         "Blocks:\t\t2\nBorder:\t\t1 (ffffff)\nSpeed:\t\t3\nFOURCC:\t\tMJPG\n"
                         "FPS:\t\t25\nOperations:\thmirror\t" + kSeparator +
                         "Processed: 0% (1 / 4)\nProcessed: 1% (2 / 4)\nProcessed: 2% (3 / 4)\n"
                         "Processed: 3% (4 / 4)\nFinished!\n");
    EXPECT_EQ(r.err, "");

    // A step longer than the range is the one step made.
    const ProcessResult huge = Render({"cols=2", "rows=2", "speed=100000", "width=64", "FOURCC=MJPG", *lossless_, output});
    ASSERT_EQ(huge.exitCode, 0) << huge.err;
    // speed=100000 exceeds every cell's stretch, so exactly one step is made and progress reads 1
    // / 1.
    EXPECT_NE(huge.out.find("Processed: 0% (1 / 1)\nFinished!\n"), std::string::npos) << huge.out;
    EXPECT_EQ(huge.err, "");
    cv::VideoCapture capture(output, cv::CAP_FFMPEG);
    // Without an fps word the output takes the source's 25 fps.
    EXPECT_DOUBLE_EQ(capture.get(cv::CAP_PROP_FPS), 25);

    const ProcessResult rate = Render({"cols=1", "rows=1", "fps=12.5", "width=32", "FOURCC=MJPG",
                                       *lossless_, output});
    ASSERT_EQ(rate.exitCode, 0) << rate.err;
    EXPECT_NE(rate.out.find("FPS:\t\t12.5\n"), std::string::npos);
    cv::VideoCapture slow(output, cv::CAP_FFMPEG);
    EXPECT_DOUBLE_EQ(slow.get(cv::CAP_PROP_FPS), 12.5);
    // A 1x1 table over the whole 241-frame source writes 240 frames, so the slower rate changes
    // only timing, not the count.
    EXPECT_EQ(slow.get(cv::CAP_PROP_FRAME_COUNT), 240);

    // fps=0 is the source's rate, as nofps is (the README and --help say so).
    for (const char* word : {"fps=0", "fps=12.5 fps=0"}) {
        std::vector<std::string> args = {"cols=1", "rows=1", "width=32", "end=1", "FOURCC=MJPG"};
        // Splits the string on whitespace into separate arguments, as a shell would.
        for (std::istringstream in(word); !in.eof();) {
            std::string w;
            in >> w;
            args.push_back(w);
        }
        args.insert(args.end(), {*lossless_, output});
        const ProcessResult source = Render(args);
        ASSERT_EQ(source.exitCode, 0) << word << ": " << source.err;
        EXPECT_NE(source.out.find("FPS:\t\t25\n"), std::string::npos) << word << ": " << source.out;
        cv::VideoCapture same(output, cv::CAP_FFMPEG);
        EXPECT_DOUBLE_EQ(same.get(cv::CAP_PROP_FPS), 25) << word;
    }
}

// Each bad invocation must exit with 1 and print exactly the expected stderr line. Neither the
// output nor its temporary .part file may remain.
TEST_F(GridRendererTest, FailuresAreReportedAndLeaveNoFile) {
    const std::string output = out_ + "/failed.avi";
    const std::string missing = out_ + "/missing.mp4";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Worked case below: cols=15 rows=15 is 225 cells, and end=8 at 25 fps leaves 200 frames,
    // fewer than one per cell.
    const Case cases[] = {
        {{missing, output}, "GridRenderer: cannot open the video " + missing + "\n"},
        // Each refusal names its real cause, not the size.
        {{"width=64", *lossless_, out_ + "/no/such/folder/t.avi"},
         "GridRenderer: cannot write " + out_ + "/no/such/folder/t.avi: the folder " + out_ +
             "/no/such/folder does not exist\n"},
        {{"width=64", *lossless_, out_}, "GridRenderer: cannot write " + out_ + ": it is a folder\n"},
        {{"width=64", *lossless_, "/proc/quiltor-table.avi"},
         "GridRenderer: cannot write /proc/quiltor-table.avi: No such file or directory\n"},
        {{"FOURCC=H263", "width=64", *lossless_, output},
         "GridRenderer: cannot write " + output + ": the codec FOURCC=H263 refuses the size 64x48\n"},
        {{"FOURCC=I263", "width=352", "height=288", *lossless_, output},
         "GridRenderer: cannot write " + output + ": the codec FOURCC=I263 cannot be written here\n"},
        {{"fps=65534.7", "width=64", *lossless_, output},
         "GridRenderer: cannot write " + output + ": the codec FOURCC=XVID refuses the frame rate 65534.7\n"},
        {{"fps=1e300", "width=1920", "height=1440", *lossless_, output},
         "GridRenderer: fps=1e+300 is out of range (0.01 to 65535)\n"},
        {{"fps=inf", *lossless_, output}, "GridRenderer: fps=inf is out of range (0.01 to 65535)\n"},
        {{"fps=-25", *lossless_, output}, "GridRenderer: fps=-25 is out of range (0.01 to 65535)\n"},
        {{"FOURCC=XV", *lossless_, output}, "GridRenderer: FOURCC=XV is not four characters\n"},
        {{"cols=15", "rows=15", "end=8", *lossless_, output},
         "GridRenderer: the range of " + *lossless_ +
             " holds fewer frames than the 225 cells of the table: nothing to write\n"},
        {{"cols=0", *lossless_, output}, "GridRenderer: cols=0 is out of range (1 to 100)\n"},
        {{"speed=0", *lossless_, output}, "GridRenderer: speed=0 is out of range (at least 1)\n"},
        {{"blocks=0", *lossless_, output}, "GridRenderer: blocks=0 is out of range (at least 1)\n"},
        {{"width=2000000000", *lossless_, output},
         "GridRenderer: a table picture of 2000000000x1500000000 is larger than the limit of 32768 pixels on a "
         "side\n"},
        {{output}, ""},  // the usage line
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Cases whose first word is cols= set their own table, and the lone-output case must stay
        // one argument to reach the usage line.
        if (c.args.size() > 1 && c.args[0].rfind("cols=", 0) != 0)
            args.insert(args.begin(), {"cols=1", "rows=1"});  // one source opens faster than 100
        const ProcessResult r = Render(args);
        EXPECT_EQ(r.exitCode, 1) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err);
        // After a refusal, neither the named output nor the temporary .part name may exist.
        EXPECT_FALSE(fs::exists(output)) << ::testing::PrintToString(c.args);
        EXPECT_FALSE(fs::exists(out_ + "/failed.part.avi"));
    }
    // No arguments at all prints the usage and succeeds, unlike a lone file name, which exits with
    // 1.
    const ProcessResult usage = Render({});
    EXPECT_EQ(usage.exitCode, 0);
    EXPECT_EQ(usage.out.rfind("Usage: GridRenderer ", 0), 0u);
}

// Three spellings of the input as the output: a path with ./, a symlink and a hard link. Each must
// be refused, and the input's bytes and the link must be left as they were.
TEST_F(GridRendererTest, AnOutputThatIsTheInputIsRefused) {
    const std::string video = out_ + "/in.mkv";
    fs::copy_file(*lossless_, video);
    fs::create_symlink(video, out_ + "/link.mkv");
    fs::create_hard_link(video, out_ + "/hard.mkv");
    const std::string before = ReadFile(video);
    for (const std::string& spelling : {out_ + "/./in.mkv", out_ + "/link.mkv", out_ + "/hard.mkv"}) {
        const ProcessResult r = Render({"cols=1", "rows=1", "width=64", "FOURCC=MJPG", video, spelling});
        EXPECT_EQ(r.exitCode, 1) << spelling;
        EXPECT_EQ(r.err, "GridRenderer: the output " + spelling + " is the input video " + video +
                             " itself; it is left untouched\n");
    }
    EXPECT_TRUE(ReadFile(video) == before) << "the source was changed";
    // Checks that the link was not replaced by a regular file while the output was being handled.
    EXPECT_TRUE(fs::is_symlink(out_ + "/link.mkv"));
}

// Feeds the tool half of the lossless file's bytes, so the container still announces 241 frames
// but decoding stops early. The table must still be written, and stderr must report how many cells
// went black and from which frame.
TEST_F(GridRendererTest, AVideoCutShortSaysWhichCellsStayBlack) {
    const std::string whole = ReadFile(*lossless_);
    const std::string cut = out_ + "/cut.mkv";
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
    const std::string output = out_ + "/cut.avi";
    const ProcessResult r = Render({"cols=2", "rows=2", "width=96", "height=96", "FOURCC=MJPG", cut, output});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.size() - 10), "Finished!\n");
    const std::vector<cv::Mat> frames = ReadFrames(output);
    // The tool plans from the announced length, 240 frames over 4 cells, and so still writes 60
    // steps.
    ASSERT_EQ(frames.size(), 60u);  // 240 / 4 frames per cell, as announced

    // From the written frames: the last source frame shown, and the cells black after it.
    TableParams p;
    p.COLS = 2;
    p.ROWS = 2;
    p.WIDTH = 96;
    p.HEIGHT = 96;
    const TableLayout layout = ComputeLayout(p);
    int lastShown = -1;
    std::vector<std::pair<int, int>> black;  // cell, planned frame
    for (int n = 0; n < 60; ++n) {
        for (int i = 0; i < 4; ++i) {
            const CellRect c = layout.cell(i);
            // Arguments match the first case: range start 0, 60 frames per cell, one block, four
            // cells, speed 1.
            const int planned = PlannedFrame(0, 60, 1, 4, 1, i, n);
            const int shown = DecodeRegion(frames[n], cv::Rect(c.x + c.w / 4, c.y + c.h / 4, c.w / 2, c.h / 2));
            // A cell that decodes as black is recorded with the frame it should have shown; every
            // other cell must show exactly its planned frame.
            if (shown == -1) {
                black.push_back({i, planned});
            } else {
                EXPECT_EQ(shown, planned) << "step " << n << " cell " << i;
                lastShown = std::max(lastShown, shown);
            }
        }
    }
    std::set<int> blackCells;
    // Starts above any frame number, so the first black cell's planned frame always replaces it.
    int from = 1 << 30;
    for (auto [cell, frame] : black) {
        // Every black cell must be past the last frame that did show, so blackness only comes
        // after the cut.
        EXPECT_GT(frame, lastShown) << "a black cell before the cut, cell " << cell;
        blackCells.insert(cell);
        from = std::min(from, frame);
    }
    ASSERT_FALSE(blackCells.empty());
    // Some cells but not all four go black, so the message's singular and plural forms are both
    // reachable.
    ASSERT_LT(blackCells.size(), 4u);
    EXPECT_EQ(r.err, "GridRenderer: the video " + cut + " ends before the 241 frames it announces: " +
                         std::to_string(blackCells.size()) + (blackCells.size() == 1 ? " cell stays" : " cells stay") +
                         " black from frame " + std::to_string(from) + " on\n");
}

// Checks that usage, help and version go to stdout with exit code 0, a lone file name prints usage
// with exit code 1, and no output is made.
TEST_F(GridRendererTest, UsageHelpAndVersion) {
    const std::string usage = UsageLine(TableTool::Renderer);
    EXPECT_EQ(usage.find(".exe"), std::string::npos);
    const std::string help = HelpText(TableTool::Renderer);
    const struct { std::vector<std::string> args; std::string out; int code; } cases[] = {
        {{}, usage, 0}, {{"--help"}, help, 0}, {{"-h"}, help, 0},
        {{"cols=2", "-h", *lossless_, out_ + "/t.avi"}, help, 0},
        {{"--version"}, "GridRenderer 3.0\n", 0},
        {{out_ + "/t.avi"}, usage, 1},  // a batch line that lost a file name
    };
    for (const auto& c : cases) {
        const ProcessResult r = Render(c.args);
        EXPECT_EQ(r.exitCode, c.code) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_FALSE(fs::exists(out_ + "/t.avi"));
    EXPECT_FALSE(fs::exists(out_ + "/t.avi.part.avi"));
}

TEST_F(GridRendererTest, StoppedBySignalTheFilePlays) {
    const std::string long_ = out_ + "/long.mkv";
    WriteCodedVideo(long_, {.frames = 4000, .width = 32, .height = 24});
    const std::string output = out_ + "/stopped.avi";
    const std::string part = out_ + "/stopped.part.avi";  // keeps the output's extension
    // Large frames, so that the run lasts long enough to be stopped half way.
    const ProcessResult stopped = RunProcess(
        {ProgramPath("GridRenderer"), "cols=1", "rows=1", "width=1920", "height=1440", "FOURCC=MJPG",
         long_, output},
        [&](int pid) {
            // Stop it once it has written some frames.
            for (int i = 0; i < 2000; ++i) {
                // file_size may fail while the tool creates or renames the part file; the error
                // code form keeps that from throwing.
                std::error_code ignored;
                // Waits up to 2000 polls of 5 ms for the part file to pass 200000 bytes, then
                // sends the signal whether or not it got there.
                if (fs::exists(part) && fs::file_size(part, ignored) > 200000) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            kill(pid, SIGTERM);
        });
    ASSERT_EQ(stopped.exitCode, 1) << stopped.err;
    EXPECT_NE(stopped.err.find("GridRenderer: stopped by signal 15 after "), std::string::npos) << stopped.err;
    EXPECT_EQ(stopped.out.find("Finished!"), std::string::npos);
    EXPECT_FALSE(fs::exists(part));
    const std::vector<cv::Mat> frames = ReadFrames(output);
    ASSERT_GT(frames.size(), 0u);
    // The 4000-frame source would give 3999 frames, so fewer shows the run was cut short.
    EXPECT_LT(frames.size(), 3999u);
    // Samples every seventh frame and then the last. Frame n must show source frame n, so the
    // stopped file has no gaps or reordering.
    for (std::size_t n = 0; n < frames.size(); n += 7)
        EXPECT_EQ(DecodeRegion(frames[n], cv::Rect(800, 600, 200, 200)), static_cast<int>(n));
    EXPECT_EQ(DecodeRegion(frames.back(), cv::Rect(800, 600, 200, 200)), static_cast<int>(frames.size()) - 1);
}

// The container follows the output's name, as the video writer picks it; a name
// without an extension it knows gets an AVI, as before. The file grows under a
// temporary name with the same extension and no link planted there is followed.
TEST_F(GridRendererTest, ContainerFollowsTheOutputName) {
    // format is the format_name string ffprobe prints for the written file.
    const struct {
        std::string name, fourcc, format;
    } cases[] = {
        {"table.mp4", "mp4v", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"table.mkv", "MJPG", "matroska,webm"},
        {"table.avi", "MJPG", "avi"},
        {"table", "MJPG", "avi"},
        {"table.unknownext", "MJPG", "avi"},
    };
    // A regular file that each case's planted symlink points to; the tool must not write through
    // the link.
    const std::string victim = out_ + "/victim";
    {
        std::FILE* f = std::fopen(victim.c_str(), "w");
        std::fputs("precious\n", f);
        std::fclose(f);
    }
    for (const auto& c : cases) {
        const std::string output = out_ + "/" + c.name;
        // The temporary name is table.part plus the output's extension, so a symlink is planted
        // exactly where the tool grows its file.
        const std::string planted = out_ + "/table.part" + fs::path(c.name).extension().string();
        fs::remove(planted);
        fs::create_symlink(victim, planted);
        const ProcessResult r =
            Render({"cols=1", "rows=1", "width=32", "end=0.4", "FOURCC=" + c.fourcc, *lossless_, output});
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        const ProcessResult probe = RunProcess({"ffprobe", "-v", "error", "-show_entries", "format=format_name",
                                                "-of", "default=noprint_wrappers=1:nokey=1", output});
        EXPECT_EQ(probe.out, c.format + "\n") << c.name << ": " << probe.err;
        EXPECT_EQ(ReadFile(victim), "precious\n") << c.name;
        // The only .part entry allowed afterwards is the planted link itself.
        for (const auto& entry : fs::directory_iterator(out_)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.find(".part") == std::string::npos || entry.path() == planted)
                << c.name << ": " << name << " was left behind";
        }
        fs::remove(planted);
        fs::remove(output);
    }
}

// The container's own tag for the asked codec, so that the video writer prints no lines
// of its own ("tag 'XVID' is not supported ... fallback to use tag 'mp4v'"), and the
// report names the tag the file holds.
TEST_F(GridRendererTest, EachContainerGetsItsOwnTagWithoutTheWritersLines) {
    // report is the FOURCC text expected in the report, and codec the start of ffprobe's
    // "codec_name,codec_tag_string" line. With no FOURCC word, the report shows XVID.
    const struct {
        std::string name;
        std::vector<std::string> words;
        std::string report, codec;
    } cases[] = {
        {"table.avi", {}, "XVID", "mpeg4,XVID"},
        {"table.mp4", {}, "mp4v (FOURCC=XVID: the container's tag for that codec)", "mpeg4,mp4v"},
        {"table.mov", {"FOURCC=MJPG"}, "jpeg (FOURCC=MJPG: the container's tag for that codec)", "mjpeg,jpeg"},
        {"table.mp4", {"FOURCC=MJPG"}, "mp4v (FOURCC=MJPG: the container's tag for that codec)", "mjpeg,mp4v"},
        {"table.ts", {}, "XVID (the container keeps no tag)", "mpeg4,"},
    };
    for (const auto& c : cases) {
        const std::string output = out_ + "/" + c.name;
        std::vector<std::string> args = {"cols=1", "rows=1", "width=32", "end=0.4"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        args.insert(args.end(), {*lossless_, output});
        const ProcessResult r = Render(args);
        const std::string what = c.name + " " + ::testing::PrintToString(c.words);
        ASSERT_EQ(r.exitCode, 0) << what << ": " << r.err;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_NE(r.out.find("FOURCC:\t\t" + c.report + "\n"), std::string::npos) << what << ": " << r.out;
        const ProcessResult probe = RunProcess({"ffprobe", "-v", "error", "-show_entries",
                                                "stream=codec_name,codec_tag_string", "-of", "csv=p=0", output});
        // Only the line's start is compared, so anything ffprobe prints after the expected codec
        // and tag is ignored.
        EXPECT_EQ(probe.out.substr(0, c.codec.size()), c.codec) << what << ": " << probe.out;
        fs::remove(output);
    }
}

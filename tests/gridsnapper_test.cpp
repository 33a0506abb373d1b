/*
 * Runs the GridSnapper program as a child process against generated videos and checks what it
 * prints, the picture and log it writes, and each way it refuses a run. SetUpTestSuite writes the
 * shared input videos once, and SetUp gives each test its own empty output folder. Snap puts the
 * program path in front of the words and runs it. CellFrames reads back which frame each cell of a
 * written picture shows, using a TableLayout built from the same parameters the picture was made
 * with. Most tests compare whole stdout or stderr strings exactly.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "compositor/snapshot_plan.h"
#include "compositor/table_layout.h"
#include "compositor/tool_options.h"
#include "frame_video.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::testing;
namespace fs = std::filesystem;

namespace {

// Shared by every case of this process: a 1001-frame lossless video and its H.264 copy.
class GridSnapperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The two coded videos and the marked one are written once for the whole suite and shared
        // read-only; the H.264 copy is made from the lossless one, so both hold the same frame
        // sequence.
        dir_ = new std::string(NewTempDir());
        lossless_ = new std::string(*dir_ + "/coded.mkv");
        WriteCodedVideo(*lossless_, {.frames = 1001, .width = 32, .height = 24});
        h264_ = new std::string(*dir_ + "/coded.mp4");
        TranscodeToH264(*lossless_, *h264_, 50);
        marked_ = new std::string(*dir_ + "/marked.mkv");
        // The marked video is larger and carries the white band and code patch that the rotation
        // and mirror test looks for.
        WriteCodedVideo(*marked_, {.frames = 10, .width = 64, .height = 48, .look = FrameLook::Marked});
    }

    // A fresh folder per test, so the file-existence and directory-count checks see only what this
    // test made.
    void SetUp() override { out_ = NewTempDir(); }

    // Takes the words by value so the program path can be put in front without touching the
    // caller's list.
    ProcessResult Snap(std::vector<std::string> args) {
        args.insert(args.begin(), ProgramPath("GridSnapper"));
        return RunProcess(args);
    }

    // The frame number each cell of the picture shows (-1: not a coded colour).
    static std::vector<int> CellFrames(const cv::Mat& picture, const TableLayout& layout) {
        // One entry per cell in layout order (k from 0 to cellCount-1); -1 marks a cell whose
        // region holds no coded colour, such as a black cell.
        std::vector<int> frames;
        for (int k = 0; k < layout.cellCount(); ++k) {
            const CellRect r = layout.cell(k);
            frames.push_back(DecodeRegion(picture, cv::Rect(r.x, r.y, r.w, r.h)));
        }
        return frames;
    }

    // Set once in SetUpTestSuite and read by every test through the fixture.
    static std::string* dir_;
    static std::string* lossless_;
    static std::string* h264_;
    static std::string* marked_;
    // Per-test output folder from SetUp.
    std::string out_;
};

std::string* GridSnapperTest::dir_;
std::string* GridSnapperTest::lossless_;
std::string* GridSnapperTest::h264_;
std::string* GridSnapperTest::marked_;

// The report on standard output starts and ends with this line.
const std::string kSeparator = "\n-------------------------------------------------------------\n";

}  // namespace

TEST_F(GridSnapperTest, ReportAndLog) {
    const std::string picture = out_ + "/table.png";
    const ProcessResult r = Snap({"begin=30", "end=10", "cols=3", "rows=2", "width=300", "border=3",
                                  "border_color=ff", "rotate=90", "hmirror", "vmirror", "log",
                                  *lossless_, picture});
    // The begin=30 end=10 given here appears swapped as begin=10 end=30 in both the report and the
    // log.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // rotate=90 with only width=300: height = 32 * 2 * 300 / (24 * 3) = 266.
    EXPECT_EQ(r.out, kSeparator + "Input file:\t" + *lossless_ + "\nOutput file:\t" + picture +
                         "\nTime:\t\tbegin=10\tend=30\nResolution:\t300x266\nTable:\t\t3x2\n"
                         "Border:\t\t3 (ff)\nOperations:\trotate=90\thmirror\tvmirror" + kSeparator);
    EXPECT_EQ(ReadFile(picture + ".log"),
              "Width: 32\nHeight: 24\nBegin: 10\nEnd: 30\nFPS: 25\nFrames: 1001\nRotate: 90\n"
              "Hmirror: 1\nVmirror: 1\nCols: 3\nRows: 2\nBorder: 3\nBorderColor: ff\n"
              "OutputWidth: 300\nOutputHeight: 266\n");
    // The picture must have the size the report and the log announce.
    const cv::Mat image = cv::imread(picture);
    EXPECT_EQ(image.size(), cv::Size(300, 266));
}

TEST_F(GridSnapperTest, ReportWithoutOperationsAndNamedLog) {
    const std::string picture = out_ + "/t.bmp";
    const std::string log = out_ + "/run.txt";
    // log= names the log file, so nothing is written beside the picture as picture + ".log".
    const ProcessResult r = Snap({"cols=2", "rows=2", "log=" + log, *lossless_, picture});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Without width or height the default resolution keeps the table's aspect: 2 cells of 32 by 2
    // cells of 24 is 64x48, and 1920 wide gives 1920 * 48 / 64 = 1440 high.
    EXPECT_EQ(r.out, kSeparator + "Input file:\t" + *lossless_ + "\nOutput file:\t" + picture +
                         "\nTime:\t\tbegin=0\tend=0\nResolution:\t1920x1440\nTable:\t\t2x2\n"
                         "Border:\t\t0 (0)\nOperations:\t" + kSeparator);
    // An end left at 0 is written as 0 in the log too.
    EXPECT_NE(ReadFile(log).find("End: 0\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(picture + ".log"));
}

TEST_F(GridSnapperTest, CellsShowThePlannedFrames) {
    struct Case {
        std::vector<std::string> options;
        int cols, rows;
        std::vector<int> frames;
    };
    // Expected frames of a 1001-frame video at 25 frames a second: begin=4 alone in one cell shows
    // frame 4 * 25 = 100, a range past the 40-second end shows the last frame 1000 in every cell,
    // and begin=6 end=2 gives the same frames as a range swapped into order.
    const Case cases[] = {
        {{"cols=2", "rows=2"}, 2, 2, {93, 280, 468, 655}},
        {{"cols=2", "rows=2", "end=0.01"}, 2, 2, {93, 280, 468, 655}},
        {{"cols=1", "rows=1", "begin=4", "end=10"}, 1, 1, {100}},
        {{"cols=2", "rows=2", "begin=100", "end=200"}, 2, 2, {1000, 1000, 1000, 1000}},
        {{"cols=2", "rows=1", "begin=6", "end=2"}, 2, 1, {62, 87}},
        {{"cols=2", "rows=1", "begin=6"}, 2, 1, {18, 55}},  // begin alone becomes the end
        {{"cols=4", "rows=3", "border=2", "border_color=00ff00"}, 4, 3,
         {38, 114, 190, 267, 343, 420, 496, 572, 649, 725, 802, 878}},
    };
    // Every case runs on both videos, so the H.264 copy must decode to the same frame numbers as
    // the lossless one in each cell.
    for (const std::string* video : {lossless_, h264_}) {
        for (const Case& c : cases) {
            // The same picture name is reused, so each run overwrites the last one's picture.
            const std::string picture = out_ + "/cells.png";
            std::vector<std::string> args = c.options;
            // About 40 pixels per cell column; the height is left to the program.
            args.push_back("width=" + std::to_string(40 * c.cols));
            args.push_back(*video);
            args.push_back(picture);
            const ProcessResult r = Snap(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const cv::Mat image = cv::imread(picture);
            ASSERT_FALSE(image.empty()) << *video;
            // The layout is rebuilt from the picture's real size, so the expectation does not
            // depend on how the program rounded the height.
            TableParams p;
            p.COLS = c.cols;
            p.ROWS = c.rows;
            p.WIDTH = image.cols;
            p.HEIGHT = image.rows;
            // The prefix test matches only "border=", so "border_color=00ff00" does not start with
            // it and is not parsed as a width.
            for (const auto& o : c.options)
                if (o.rfind("border=", 0) == 0) p.BORDER = std::stoi(o.substr(7));
            // A failure names the video and the last option word to tell the cases apart.
            EXPECT_EQ(CellFrames(image, ComputeLayout(p)), c.frames) << *video << " " << c.options.back();
        }
    }
}

TEST_F(GridSnapperTest, BordersMirrorsAndRotationsInThePicture) {
    // The marked frame has a white band at its right; after each operation it must
    // be found on the expected side of the cell.
    struct Case {
        std::vector<std::string> options;
        cv::Point whiteAt;  // inside a 60 x 60 cell
        cv::Point codeAt;
    };
    // Points are inside the 60 x 60 cell left by a 64 x 64 picture with a 2-pixel border;
    // rotate=90 moves the code patch from the top left to the top right, and rotate=180 moves it
    // to the bottom right.
    const Case cases[] = {
        {{}, {55, 20}, {10, 10}},
        {{"hmirror"}, {5, 20}, {50, 10}},
        {{"rotate=90"}, {20, 55}, {50, 10}},   // right goes to the bottom
        {{"rotate=270"}, {20, 5}, {10, 50}},   // right goes to the top
        {{"rotate=180"}, {5, 20}, {50, 50}},
        {{"vmirror"}, {55, 40}, {10, 50}},
    };
    for (const Case& c : cases) {
        const std::string picture = out_ + "/ops.png";
        std::vector<std::string> args = c.options;
        // Fixed words come after the case's own option, so an empty option list still gives a
        // valid command.
        for (const char* w : {"cols=1", "rows=1", "width=64", "height=64", "border=2", "border_color=ff0000"})
            args.push_back(w);
        args.push_back(*marked_);
        args.push_back(picture);
        const ProcessResult r = Snap(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const cv::Mat image = cv::imread(picture);
        ASSERT_EQ(image.size(), cv::Size(64, 64));
        // Names the failing case in messages: the first option, or "plain".
        const std::string name = c.options.empty() ? "plain" : c.options[0];
        // imread returns pixels in BGR order, so Vec3b(255, 0, 0) is pure blue; the corners at (0,
        // 0) and (63, 63) lie in the border.
        EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0)) << name << ": blue border";
        EXPECT_EQ(image.at<cv::Vec3b>(63, 63), cv::Vec3b(255, 0, 0)) << name;
        // Adding (2, 2) moves the cell-relative points past the border into picture coordinates.
        const cv::Point white = c.whiteAt + cv::Point(2, 2);
        const cv::Point code = c.codeAt + cv::Point(2, 2);
        EXPECT_EQ(image.at<cv::Vec3b>(white), cv::Vec3b(255, 255, 255)) << name;
        // The code patch must decode as frame 0, the first frame of the marked video.
        EXPECT_EQ(DecodeFrameColour(image.at<cv::Vec3b>(code)), 0) << name;
    }
}

TEST_F(GridSnapperTest, PictureFormatFollowsTheExtension) {
    // Each case checks the leading magic bytes of the file; ".JPEG" in capitals must still select
    // JPEG.
    const struct { const char* ext; std::string magic; } cases[] = {
        {".png", "\x89PNG"}, {".jpg", "\xFF\xD8\xFF"}, {".bmp", "BM"}, {".JPEG", "\xFF\xD8\xFF"},
    };
    for (const auto& c : cases) {
        const std::string picture = out_ + "/pic" + c.ext;
        // The same picture options in each case, so only the extension decides the format.
        const ProcessResult r = Snap({"cols=2", "rows=2", "width=64", *lossless_, picture});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFile(picture).substr(0, c.magic.size()), c.magic) << c.ext;
    }
}

TEST_F(GridSnapperTest, RunsThatCannotEndWellAreRefusedAndWriteNothing) {
    const std::string missing = out_ + "/missing.mp4";
    const std::string folder = out_ + "/folder";
    fs::create_directory(folder);
    struct Case {
        // Option words placed before cols, rows and width; "log" here checks that no log is left
        // either.
        std::vector<std::string> words;  // before the file names
        std::string input, output;
        std::string err;  // the whole of standard error
    };
    std::vector<Case> cases = {
        {{"log"}, missing, out_ + "/p.png", "GridSnapper: cannot open the video " + missing + "\n"},
        {{}, *lossless_, out_ + "/no/such/p.png",
         "GridSnapper: cannot write " + out_ + "/no/such/p.png: the folder " + out_ + "/no/such does not exist\n"},
        {{}, *lossless_, folder, "GridSnapper: cannot write " + folder + ": it is a folder\n"},
        {{"log"}, *lossless_, out_ + "/p.xyz",
         "GridSnapper: cannot write " + out_ + "/p.xyz: no picture format has the extension .xyz\n"},
        {{}, *lossless_, out_ + "/p", "GridSnapper: cannot write " + out_ +
                                          "/p: its name has no picture extension (.png, .jpg, .bmp, ...)\n"},
        {{"log=" + out_ + "/no/such/log.txt"}, *lossless_, out_ + "/p.png",
         "GridSnapper: cannot write " + out_ + "/no/such/log.txt: the folder " + out_ + "/no/such does not exist\n"},
        {{"log=" + folder}, *lossless_, out_ + "/p.png", "GridSnapper: cannot write " + folder + ": it is a folder\n"},
    };
    // Root ignores directory permissions, so the read-and-execute-only folder can refuse a write
    // only when the tests run as another user.
    if (geteuid() != 0) {
        const std::string locked = out_ + "/locked";
        fs::create_directory(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        cases.push_back({{}, *lossless_, locked + "/p.png",
                         "GridSnapper: cannot write " + locked + "/p.png: the folder " + locked +
                             " is not writable (Permission denied)\n"});
    }
    for (const Case& c : cases) {
        std::vector<std::string> args = c.words;
        for (const char* w : {"cols=2", "rows=2", "width=64"}) args.push_back(w);
        args.push_back(c.input);
        args.push_back(c.output);
        const ProcessResult r = Snap(args);
        EXPECT_EQ(r.exitCode, 1) << c.output;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "") << c.output << ": refused before the report";
        // No case may leave p.png, even the cases whose output has another name.
        EXPECT_FALSE(fs::exists(out_ + "/p.png")) << c.output;
        EXPECT_FALSE(fs::exists(c.output + ".log")) << c.output;
    }
    // A place where the folder looks writable but no file can be made (even for root):
    // found when the picture is written, still one line and code 1.
    const ProcessResult proc = Snap({"cols=2", "rows=2", "width=64", *lossless_, "/proc/quiltor-table.png"});
    EXPECT_EQ(proc.exitCode, 1);
    EXPECT_EQ(proc.err, "GridSnapper: cannot write /proc/quiltor-table.png: No such file or directory\n");
}

// A picture is put in place only once written whole: a write that fails (here on a
// file size limit, which holds for root too) leaves the older picture as it was and
// no temporary file beside it.
TEST_F(GridSnapperTest, AFailedWriteKeepsTheOlderPicture) {
    const std::string picture = out_ + "/table.bmp";
    // The older content is plain text, so an unchanged read-back proves that nothing replaced or
    // truncated it.
    std::ofstream(picture) << "the older picture";
    // 32 KiB at most per file; the picture needs about 900 KiB.
    const ProcessResult r = RunProcess({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 64; exec \"$@\"", "sh",
                                        ProgramPath("GridSnapper"), "cols=2", "rows=2", "width=640", "height=480",
                                        *lossless_, picture});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "GridSnapper: cannot write " + picture + ": File too large\n");
    EXPECT_EQ(ReadFile(picture), "the older picture");
    // The output folder held only the older picture before the run, so a count of 1 means no
    // temporary file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1) << "nothing left beside it";

    // Without the limit it is replaced by the new one.
    ASSERT_EQ(Snap({"cols=2", "rows=2", "width=640", "height=480", *lossless_, picture}).exitCode, 0);
    // 640 columns distinguishes the new picture from the text file that was there before.
    EXPECT_EQ(cv::imread(picture).cols, 640);
}

TEST_F(GridSnapperTest, AnOutputThatIsTheInputIsRefused) {
    const std::string video = out_ + "/in.mkv";
    // A copy, so the symlink, hard link and unchanged-content check work on a file of this test
    // alone.
    fs::copy_file(*lossless_, video);
    fs::create_symlink(video, out_ + "/link.mkv");
    fs::create_hard_link(video, out_ + "/hard.mkv");
    const std::string before = ReadFile(video);
    // All three spellings name the same file as the input without being the same string, so only a
    // check of file identity can refuse them; the error quotes the spelling as given.
    for (const std::string& spelling : {out_ + "/./in.mkv", out_ + "/link.mkv", out_ + "/hard.mkv"}) {
        const ProcessResult picture = Snap({"cols=2", "rows=2", "width=64", video, spelling});
        EXPECT_EQ(picture.exitCode, 1) << spelling;
        EXPECT_EQ(picture.err, "GridSnapper: the picture " + spelling + " is the input video " + video +
                                   " itself; it is left untouched\n");
        // The log path gets the same check as the picture path, with "the log" in the message.
        const ProcessResult log = Snap({"cols=2", "rows=2", "width=64", "log=" + spelling, video, out_ + "/p.png"});
        EXPECT_EQ(log.exitCode, 1) << spelling;
        EXPECT_EQ(log.err, "GridSnapper: the log " + spelling + " is the input video " + video +
                               " itself; it is left untouched\n");
        EXPECT_FALSE(fs::exists(out_ + "/p.png"));
    }
    // Compared with == rather than EXPECT_EQ, so a failure prints a short message instead of the
    // whole video.
    EXPECT_TRUE(ReadFile(video) == before) << "the source was changed";
}

TEST_F(GridSnapperTest, AVideoCutShortSaysWhichCellsStayBlack) {
    // The first half of the file: its header still announces 1001 frames.
    const std::string whole = ReadFile(*lossless_);
    const std::string cut = out_ + "/cut.mkv";
    // Half the bytes, so decoding stops partway while the header still announces 1001 frames.
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
    const std::string picture = out_ + "/cut.png";
    const ProcessResult r = Snap({"cols=4", "rows=4", "width=160", cut, picture});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const cv::Mat image = cv::imread(picture);
    ASSERT_FALSE(image.empty());
    TableParams p;
    p.COLS = 4;
    p.ROWS = 4;
    p.WIDTH = image.cols;
    p.HEIGHT = image.rows;
    const std::vector<int> shown = CellFrames(image, ComputeLayout(p));
    // The plan for this video with begin and end 0 on a 4 x 4 table, the frames each cell should
    // show.
    const std::vector<std::int64_t> planned = PlanSnapshot(25, 1001, 0, 0, 4, 4).cellFrames;
    // Cells show their frames up to the cut, and are black from there on.
    int black = 0;
    // Shown cells must form an unbroken run from cell 0, each with its planned frame; after the
    // first black cell, every later one must be black too.
    for (std::size_t k = 0; k < shown.size(); ++k) {
        if (shown[k] == -1) {
            ++black;
        } else {
            EXPECT_EQ(black, 0) << "cell " << k << " after a black cell";
            EXPECT_EQ(shown[k], planned[k]) << "cell " << k;
        }
    }
    // Some cells, but not all 16, must be black, or the cut did not land inside the table.
    ASSERT_GT(black, 0);
    ASSERT_LT(black, 16);
    // Index of the first black cell; its planned frame is the one the message names.
    const int first = 16 - black;
    EXPECT_EQ(r.err, "GridSnapper: the video " + cut + " ends before the 1001 frames it announces: " +
                         std::to_string(black) + " cells stay black from frame " +
                         std::to_string(planned[first]) + " on\n");

    // The whole video says nothing.
    const ProcessResult whole_ = Snap({"cols=4", "rows=4", "width=160", *lossless_, picture});
    EXPECT_EQ(whole_.err, "");
}

// A range that starts at or past the end still makes its picture of last frames, and
// says so in one line; a range inside the video says nothing.
TEST_F(GridSnapperTest, ARangePastTheEndSaysSo) {
    const std::string picture = out_ + "/late.png";
    // 50 seconds at 25 frames a second is frame 1250, past the last frame 1000.
    const ProcessResult late = Snap({"begin=50", "end=60", "cols=2", "rows=2", "width=64", *lossless_, picture});
    EXPECT_EQ(late.exitCode, 0);
    EXPECT_EQ(late.err, "GridSnapper: the range begin=50 end=60 starts at or past the end of the video " + *lossless_ +
                            " (1001 frames at 25 frames a second): every cell shows its last frame\n");
    const cv::Mat image = cv::imread(picture);
    ASSERT_FALSE(image.empty());
    TableParams p;
    p.COLS = 2;
    p.ROWS = 2;
    p.WIDTH = image.cols;
    p.HEIGHT = image.rows;
    EXPECT_EQ(CellFrames(image, ComputeLayout(p)), (std::vector<int>{1000, 1000, 1000, 1000}));

    // begin=40 is frame 40 * 25 = 1000, the last frame itself, so the range starts inside the
    // video and no line is written.
    const ProcessResult last = Snap({"begin=40", "end=60", "cols=2", "rows=2", "width=64", *lossless_, picture});
    EXPECT_EQ(last.exitCode, 0);
    EXPECT_EQ(last.err, "") << "frame 1000 is the video's last";
}

TEST_F(GridSnapperTest, UsageHelpAndVersion) {
    const std::string usage =
        "Usage: GridSnapper [begin=] [end=] [cols=] [rows=] [width=] [height=] [hmirror] [vmirror] "
        "[rotate=] [border=] [border_color=] [log[=]] [stamp] infile outfile\n";
    const std::string help = HelpText(TableTool::Snapper);
    // No words or a single word print the usage; --help or -h anywhere, even with valid file
    // names, prints only the help; all exit 0 with nothing on stderr.
    const struct { std::vector<std::string> args; std::string out; } cases[] = {
        {{}, usage}, {{"only.mp4"}, usage}, {{"--help"}, help}, {{"-h"}, help},
        {{"cols=2", "--help", *lossless_, out_ + "/p.png"}, help},
        {{"--version"}, "GridSnapper 3.0\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = Snap(c.args);
        EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, "");
    }
    // The --help run with file names must not have made the picture.
    EXPECT_FALSE(fs::exists(out_ + "/p.png"));
}

TEST_F(GridSnapperTest, ImpossibleTablesAreRefused) {
    // Each refusal message must contain the given text, so the message names what was typed or the
    // size that is too large.
    const struct { std::vector<std::string> options; const char* names; } cases[] = {
        {{"cols=0"}, "cols=0"},
        {{"rows=101"}, "rows=101"},
        {{"cols=26", "rows=25"}, "26x25"},
        {{"cols=10", "width=20", "border=1"}, "width=20"},
        {{"height=3", "rows=5", "width=500"}, "height=3"},
        {{"border=-4"}, "border=-4"},
        {{"cols=2", "rows=2", "width=60000", "height=60000"}, "60000x60000 is larger than the limit of 32768 pixels"},
        {{"cols=2", "rows=2", "width=2000000000"}, "is larger than the limit of 32768 pixels on a side"},
    };
    for (const auto& c : cases) {
        const std::string picture = out_ + "/refused.png";
        std::vector<std::string> args = c.options;
        args.push_back(*lossless_);
        args.push_back(picture);
        const ProcessResult r = Snap(args);
        EXPECT_NE(r.exitCode, 0) << c.names;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        // Exactly one newline: the refusal is a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "") << c.names;
        EXPECT_FALSE(fs::exists(picture)) << c.names;
    }
}

TEST_F(GridSnapperTest, LongFileNamesWork) {
    std::string folder = out_;
    while (folder.size() < 1200) folder += "/" + std::string(200, 'd');
    fs::create_directories(folder);
    // Blanks, commas, semicolons and single quotes in the input name.
    const std::string input = folder + "/video with blanks, commas; and 'quotes'.mkv";
    fs::copy_file(*lossless_, input);
    const std::string picture = folder + "/table.png";
    const ProcessResult r = Snap({"cols=2", "rows=2", "width=64", "log", input, picture});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The report must quote the long input path as given.
    EXPECT_NE(r.out.find(input), std::string::npos);
    EXPECT_FALSE(cv::imread(picture).empty());
    EXPECT_TRUE(fs::exists(picture + ".log"));
}


// Mistyped words still make the default table, as scripts rely on, but each is named;
// a number that is none and file names that are option words are refused before any
// work, saying what was typed.
TEST_F(GridSnapperTest, MistypedWordsAreNamed) {
    const std::string picture = out_ + "/table.png";
    // Each word that is not an option is reported on its own line in the order given, "-c" and "4"
    // separately, and the run still succeeds.
    const ProcessResult typo = Snap({"colz=4", "--cols=4", "-c", "4", "width=100", *lossless_, picture});
    ASSERT_EQ(typo.exitCode, 0) << typo.err;
    EXPECT_EQ(typo.err,
              "GridSnapper: ignored word colz=4 (not an option)\n"
              "GridSnapper: ignored word --cols=4 (not an option)\n"
              "GridSnapper: ignored word -c (not an option)\n"
              "GridSnapper: ignored word 4 (not an option)\n");
    // None of the words set the columns, so the table keeps its default of 10x10.
    EXPECT_NE(typo.out.find("Table:\t\t10x10"), std::string::npos) << typo.out;
    EXPECT_TRUE(fs::exists(picture));

    const std::string refusedPicture = out_ + "/refused.png";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } refusals[] = {
        {{"cols=abc", *lossless_, refusedPicture}, "GridSnapper: cols=abc is not a number\n"},
        {{"border_color=white", *lossless_, refusedPicture}, "GridSnapper: border_color=white is not a number\n"},
        {{"cols=4", refusedPicture},
         "GridSnapper: cannot open the video cols=4: it is an option word, and the last two words must be the "
         "video and the output\n"},
        {{*lossless_, "stamp"},
         "GridSnapper: the output stamp is an option word: the last two words must be the video and the output "
         "(./stamp names a file of that name)\n"},
    };
    for (const auto& c : refusals) {
        const ProcessResult r = Snap(c.args);
        EXPECT_EQ(r.exitCode, 1) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.args);
    }
    EXPECT_FALSE(fs::exists(refusedPicture));
}

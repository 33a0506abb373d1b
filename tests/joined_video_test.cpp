// A folder or an ffconcat list read as one video: the source itself, then the
// programs that open it (every frame of the folder codes its number in the whole).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "compositor/joined_source.h"
#include "compositor/snapshot_plan.h"
#include "compositor/table_layout.h"
#include "compositor/table_stepper.h"
#include "compositor/video_source.h"
#include "frame_video.h"
#include "process.h"
#include "scoped_env.h"

using namespace quiltor;
using namespace quiltor::testing;
namespace fs = std::filesystem;

namespace {

// The file is written in binary so that "\r\n" lines reach the parser unchanged. A failed ASSERT
// here ends only this helper, not the calling test.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

// Splits on '\n'. A final newline adds no empty line, and a last line without one is still kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every frame of the joined folder codes its index in the whole video across the full picture, so
// this returns the index that DecodeRegion finds in the frame.
int Code(const cv::Mat& frame) { return DecodeRegion(frame, cv::Rect(0, 0, frame.cols, frame.rows)); }

struct Decoder {
    const char* name;
    std::unique_ptr<VideoSource> (*make)();
};
// Lets gtest print a parameter by its name instead of by its bytes.
void PrintTo(const Decoder& d, std::ostream* out) { *out << d.name; }

// The folder is made once for the process; each case gets a source on it through
// one of the file decoders, or through the programs' own factory.
class JoinedSourceTest : public ::testing::TestWithParam<Decoder> {
protected:
    // Made once and never freed, so the folder stays for the whole run. From the tests below:
    // 1.mkv holds frames 0–29, 2.mkv holds 30–74, 4.mkv holds 75–94 and 5.mp4 holds 95–119, 120
    // frames in all, plus one file that cannot be opened.
    static void SetUpTestSuite() {
        const std::string dir = NewTempDir() + "/day";
        fs::create_directory(dir);
        folder_ = new JoinedFolder(WriteJoinedFolder(dir));
    }

    // A failed open is reported, but the source is still returned, so the test goes on and shows
    // what the failed source does.
    std::unique_ptr<VideoSource> Open(const std::string& path) {
        auto source = GetParam().make();
        EXPECT_TRUE(source->open(path)) << path;
        return source;
    }

    static JoinedFolder* folder_;
};
JoinedFolder* JoinedSourceTest::folder_;

}  // namespace

// Size and rate come from the first file. The frame count is the sum over the files that open: 30
// + 45 + 20 + 25 = 120.
TEST_P(JoinedSourceTest, FactsAreTheFirstFilesWithTheCountsSummed) {
    auto source = Open(folder_->path);
    const SourceFacts facts = source->facts();
    EXPECT_EQ(facts.width, 64);
    EXPECT_EQ(facts.height, 48);
    EXPECT_DOUBLE_EQ(facts.fps, 25);
    EXPECT_EQ(facts.frameCount, folder_->frames) << "the broken file adds nothing";
}

TEST_P(JoinedSourceTest, ReadsNumberOnAcrossTheJoinsAtTheFirstFilesSize) {
    auto source = Open(folder_->path);
    cv::Mat frame;
    for (int n = 0; n < folder_->frames; ++n) {
        ASSERT_TRUE(source->read(frame)) << "frame " << n;
        ASSERT_EQ(Code(frame), n);
        ASSERT_EQ(frame.size(), cv::Size(64, 48)) << "frame " << n;
    }
    // Past the last frame a read returns false and leaves the frame empty.
    EXPECT_FALSE(source->read(frame)) << "past the end";
    EXPECT_TRUE(frame.empty());

    // Passing over frames crosses the joins the same way.
    source->setPosition(0);
    for (int n = 0; n < folder_->frames - 1; ++n) ASSERT_TRUE(source->skip()) << "frame " << n;
    ASSERT_TRUE(source->read(frame));
    EXPECT_EQ(Code(frame), folder_->frames - 1);
}

TEST_P(JoinedSourceTest, SeeksJustBeforeAtAndAfterEachJoin) {
    auto source = Open(folder_->path);
    std::vector<int> targets = {0, folder_->frames - 1};
    for (int join : folder_->joins) targets.insert(targets.end(), {join - 1, join, join + 1});
    // Forward and backward, into a file already open and into another.
    const std::vector<int> order = {93, 29, 30, 31, 119, 74, 75, 76, 0, 94, 95, 96, 60, 30, 29, 118};
    for (int target : order) {
        source->setPosition(target);
        cv::Mat frame;
        ASSERT_TRUE(source->read(frame)) << "seek to " << target;
        EXPECT_EQ(Code(frame), target) << "seek to " << target;
        if (target + 1 < folder_->frames) {
            ASSERT_TRUE(source->read(frame)) << "after " << target;
            EXPECT_EQ(Code(frame), target + 1) << "read on after a seek to " << target;
        }
    }
    // Seeking to 120, one past the last frame, is accepted, and the read after it returns nothing.
    source->setPosition(folder_->frames);
    cv::Mat frame;
    EXPECT_FALSE(source->read(frame)) << "a seek to the end reads nothing";
}

TEST_P(JoinedSourceTest, OutputSizeAppliesToEveryFile) {
    auto source = Open(folder_->path);
    source->setOutputSize(cv::Size(16, 12));
    // One frame from 1.mkv, 4.mkv and 5.mp4. A frame either keeps the first file's 64x48 or has
    // the requested 16x12, and no other size is allowed.
    for (int target : {10, 80, 100}) {
        source->setPosition(target);
        cv::Mat frame;
        ASSERT_TRUE(source->read(frame));
        EXPECT_EQ(Code(frame), target);
        // OpenCV's decoder gives the first file's size; the cell scales that as always.
        if (frame.size() != cv::Size(64, 48)) {
            EXPECT_EQ(frame.size(), cv::Size(16, 12)) << target;
        }
    }
}

TEST_P(JoinedSourceTest, EachFrameTellsItsFileAndPlaceThere) {
    auto source = Open(folder_->path);
    const std::string& d = folder_->path;
    const struct {
        std::int64_t frame;
        std::string file;
        std::int64_t local;
    } cases[] = {{0, d + "/1.mkv", 0},   {29, d + "/1.mkv", 29}, {30, d + "/2.mkv", 0},
                 {74, d + "/2.mkv", 44}, {75, d + "/4.mkv", 0},  {119, d + "/5.mp4", 24}};
    for (const auto& c : cases) {
        const FramePlace place = source->placeOf(c.frame);
        EXPECT_EQ(place.file, c.file) << c.frame;
        EXPECT_EQ(place.frame, c.local) << c.frame;
        EXPECT_DOUBLE_EQ(place.fps, 25) << c.frame;
    }
}

TEST_P(JoinedSourceTest, AListPlaysItsFilesInItsOrder) {
    // Relative names are taken from the list's folder, not from the working folder.
    const std::string list = folder_->path + "/../day.txt";
    // The list plays 2.mkv, then 1.mkv, then 4.mkv. Its entries mix a quoted relative name, an
    // unquoted relative name, an absolute name, a comment line and a blank line.
    WriteText(list, "ffconcat version 1.0\n# the second hour first\nfile 'day/2.mkv'\n\nfile day/1.mkv\n"
                    "file '" + folder_->path + "/4.mkv'\n");
    auto source = Open(list);
    ASSERT_EQ(source->facts().frameCount, 45 + 30 + 20);
    std::vector<int> expected;
    for (int n = 30; n < 75; ++n) expected.push_back(n);
    for (int n = 0; n < 30; ++n) expected.push_back(n);
    for (int n = 75; n < 95; ++n) expected.push_back(n);
    cv::Mat frame;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_TRUE(source->read(frame)) << k;
        ASSERT_EQ(Code(frame), expected[k]) << k;
    }
    // 2.mkv fills places 0–44, so place 45 is the first frame of 1.mkv, which codes 0.
    source->setPosition(45);
    ASSERT_TRUE(source->read(frame));
    EXPECT_EQ(Code(frame), 0) << "the list's second file begins at 45";
}

// An empty folder, and a folder whose only file cannot be opened, must both fail to open, stay
// unopened and report 0 frames.
TEST_P(JoinedSourceTest, NothingToReadIsNoVideo) {
    const std::string dir = NewTempDir();
    fs::create_directory(dir + "/none");
    fs::create_directory(dir + "/broken");
    fs::copy_file(folder_->broken, dir + "/broken/a.avi");
    for (const std::string& path : {dir + "/none", dir + "/broken"}) {
        auto source = GetParam().make();
        EXPECT_FALSE(source->open(path)) << path;
        EXPECT_FALSE(source->isOpened()) << path;
        EXPECT_EQ(source->facts().frameCount, 0) << path;
    }
}

// Each test above runs three times: through the programs' own factory, and through
// MakeJoinedSource over the FFmpeg and OpenCV decoders. The test names come from Decoder::name.
INSTANTIATE_TEST_SUITE_P(Decoders, JoinedSourceTest,
                         ::testing::Values(Decoder{"programs", MakeVideoSource},
                                           Decoder{"ffmpeg", [] { return MakeJoinedSource(MakeFfmpegSource); }},
                                           Decoder{"opencv", [] { return MakeJoinedSource(MakeOpenCvSource); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JoinedListTest, TheFfconcatSubsetAndItsRefusals) {
    const std::string dir = NewTempDir();
    const std::string header = "ffconcat version 1.0\n";
    const struct {
        std::string text;
        std::vector<std::string> files;  // empty: refused
        std::string why;                 // part of the refusal
    } cases[] = {
        {header + "file 'a.avi'\n# comment\n\n  file b.avi\r\n", {dir + "/a.avi", dir + "/b.avi"}, ""},
        {header + "file '/videos/x.avi'\n", {"/videos/x.avi"}, ""},
        {header + "file 'a b.avi'\nfile 'it'\\''s.avi'\nfile c\\ d.avi\n",
         {dir + "/a b.avi", dir + "/it's.avi", dir + "/c d.avi"}, ""},
        {header + "file a.avi\nduration 5\n", {}, "line 3: only file lines are read, not \"duration 5\""},
        {header + "inpoint 2\nfile a.avi\n", {}, "line 2: only file lines are read, not \"inpoint 2\""},
        {header + "file a.avi\n  option safe 0\n", {}, "line 3: only file lines are read, not \"option safe 0\""},
        {header + "file\n", {}, "line 2: a file line names one file"},
        {header + "file 'a.avi\n", {}, "line 2: a file line names one file"},
        {header + "file a.avi b.avi\n", {}, "line 2: a file line names one file"},
        {header + "# nothing\n", {}, "names no files"},
        {"ffconcat version 2.0\nfile a.avi\n", {}, "does not begin with \"ffconcat version 1.0\""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string list = dir + "/list" + std::to_string(n++) + ".ffconcat";
        WriteText(list, c.text);
        const auto files = ListJoinedFiles(list);
        if (c.files.empty()) {
            ASSERT_FALSE(files) << c.text;
            // A refusal must give its reason and also name the list's path, so the user knows
            // which file to correct.
            EXPECT_NE(files.message().find(c.why), std::string::npos) << files.message();
            EXPECT_NE(files.message().find(list), std::string::npos) << "names the list: " << files.message();
        } else {
            ASSERT_TRUE(files) << c.text << files.message();
            EXPECT_EQ(*files, c.files) << c.text;
        }
    }
}

// A folder counts as joined even though it holds a video. A text file counts only when it begins
// with the ffconcat header, with either LF or CRLF endings. A plain video or a missing path does
// not count.
TEST(JoinedListTest, WhatIsReadAsManyFiles) {
    const std::string dir = NewTempDir();
    WriteText(dir + "/list.txt", "ffconcat version 1.0\nfile a.avi\n");
    WriteText(dir + "/crlf.txt", "ffconcat version 1.0\r\nfile a.avi\r\n");
    WriteText(dir + "/other.txt", "file a.avi\n");
    WriteCodedVideo(dir + "/video.mkv", {.frames = 2});
    EXPECT_TRUE(IsJoinedVideo(dir));
    EXPECT_TRUE(IsJoinedVideo(dir + "/list.txt"));
    EXPECT_TRUE(IsJoinedVideo(dir + "/crlf.txt"));
    EXPECT_FALSE(IsJoinedVideo(dir + "/other.txt"));
    EXPECT_FALSE(IsJoinedVideo(dir + "/video.mkv"));
    EXPECT_FALSE(IsJoinedVideo(dir + "/missing.avi"));
}

// ---- The programs -------------------------------------------------------------------

namespace {

// Runs the built programs on the same kind of folder. Each test gets its own empty output folder
// from SetUp.
class JoinedProgramsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string dir = NewTempDir() + "/day";
        fs::create_directory(dir);
        folder_ = new JoinedFolder(WriteJoinedFolder(dir));
    }
    void SetUp() override { out_ = NewTempDir(); }

    static ProcessResult Run(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), ProgramPath(program));
        return RunProcess(args);
    }

    // The one line a program says about the broken file, however many cells open it
    // (MediaProbe lets FFmpeg's own complaints through too).
    static void ExpectOneSkippedLine(const std::string& program, const ProcessResult& r) {
        const std::string said = program + ": cannot open " + folder_->broken + "; it is passed over";
        std::vector<std::string> lines = Lines(r.err);
        if (program == "MediaProbe")
            std::erase_if(lines, [&](const std::string& line) { return line.rfind(program, 0) != 0; });
        EXPECT_EQ(lines, std::vector<std::string>{said}) << r.err;
    }

    static JoinedFolder* folder_;
    std::string out_;
};
JoinedFolder* JoinedProgramsTest::folder_;

}  // namespace

TEST_F(JoinedProgramsTest, MediaProbeReportsTheWhole) {
    const ProcessResult r = Run("MediaProbe", {folder_->path, "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The whole folder is reported as one video: the first file's size and rate, with 120 frames
    // in total.
    EXPECT_EQ(r.out, "width 64 height 48 fps 25 frames 120 codec FFV1\n");
    ExpectOneSkippedLine("MediaProbe", r);

    const std::string list = out_ + "/refused.txt";
    WriteText(list, "ffconcat version 1.0\nfile '" + folder_->path + "/1.mkv'\nduration 3\n");
    const ProcessResult refused = Run("MediaProbe", {list, "-"});
    EXPECT_EQ(refused.exitCode, 1);
    // A refused list exits with 1 and writes two lines: the parser's reason with the list and line
    // number, then the failure to open.
    EXPECT_EQ(refused.err, "MediaProbe: " + list + " line 3: only file lines are read, not \"duration 3\"\n"
                           "MediaProbe: cannot open the video " + list + "\n");
}

TEST_F(JoinedProgramsTest, TablePictureShowsThePlannedFramesOverTheJoins) {
    for (const char* decoder : {"ffmpeg", "opencv"}) {
        // The decoder is chosen through QUILTOR_VIDEO_SOURCE for this iteration only, since the
        // guard is rebuilt on each pass.
        ScopedEnv choice("QUILTOR_VIDEO_SOURCE", decoder);
        const std::string picture = out_ + "/day.png";
        const ProcessResult r = Run("GridSnapper", {"cols=5", "rows=4", "width=400", folder_->path, picture});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ExpectOneSkippedLine("GridSnapper", r);
        const cv::Mat image = cv::imread(picture);
        ASSERT_FALSE(image.empty());
        // The layout is computed from the picture's actual size. PlanSnapshot gives the frame each
        // of the 20 cells should show, and that frame's coded number is read back from each cell.
        TableParams p;
        p.COLS = 5;
        p.ROWS = 4;
        p.WIDTH = image.cols;
        p.HEIGHT = image.rows;
        const TableLayout layout = ComputeLayout(p);
        const std::vector<std::int64_t> planned = PlanSnapshot(25, folder_->frames, 0, 0, 5, 4).cellFrames;
        for (int k = 0; k < layout.cellCount(); ++k) {
            const CellRect c = layout.cell(k);
            EXPECT_EQ(DecodeRegion(image, cv::Rect(c.x, c.y, c.w, c.h)), planned[k]) << decoder << " cell " << k;
        }
    }
}

TEST_F(JoinedProgramsTest, TableVideoShowsThePlannedFramesOverTheJoins) {
    // Four cells of 29 frames (0, 29, 58 and 87 on): all but the first cross a join;
    // at speed 2 every other frame is passed over, and the last step, running past a
    // cell's 29 frames, shows its last one.
    for (int speed : {1, 2}) {
        const std::string output = out_ + "/day.avi";
        const ProcessResult r = Run("GridRenderer", {"cols=2", "rows=2", "width=96", "height=96",
                                                     "speed=" + std::to_string(speed), "FOURCC=MJPG",
                                                     folder_->path, output});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ExpectOneSkippedLine("GridRenderer", r);
        std::vector<cv::Mat> frames;
        cv::VideoCapture capture(output, cv::CAP_FFMPEG);
        for (cv::Mat frame; capture.read(frame);) frames.push_back(frame.clone());
        TableParams p;
        p.COLS = 2;
        p.ROWS = 2;
        p.WIDTH = 96;
        p.HEIGHT = 96;
        p.Speed = speed;
        const PlayPlan plan = PlanPlay(25, folder_->frames, 0, 0, p);
        // With 4 cells over 120 frames, each cell plays 29 frames.
        ASSERT_EQ(plan.blocks.L, 29);
        ASSERT_EQ(static_cast<int>(frames.size()), plan.steps());
        const TableLayout layout = ComputeLayout(p);
        for (int n = 0; n < static_cast<int>(frames.size()); ++n) {
            for (int i = 0; i < 4; ++i) {
                const CellRect c = layout.cell(i);
                const cv::Rect middle(c.x + c.w / 4, c.y + c.h / 4, c.w / 2, c.h / 2);
                // Cell i starts at i·29. Step n shows local frame n·speed + speed − 1, capped at
                // 28. For example, speed 2, step 3, cell 1 gives 29 + 7 = 36. Only the middle half
                // of each cell is decoded.
                ASSERT_EQ(DecodeRegion(frames[n], middle), i * 29 + std::min(n * speed + speed - 1, 28))
                    << "speed " << speed << " step " << n << " cell " << i;
            }
        }
    }
}

TEST_F(JoinedProgramsTest, TableVideoStampsTheCellsTopLeftCornerOnly) {
    const auto render = [&](std::vector<std::string> words) {
        const std::string output = out_ + "/day.avi";
        // "stamp" comes first in the arguments, and the remaining words are the same for both
        // runs. Both runs therefore write the same number of frames.
        words.insert(words.end(), {"cols=2", "rows=2", "width=192", "height=192", "FOURCC=MJPG", folder_->path, output});
        const ProcessResult r = Run("GridRenderer", words);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<cv::Mat> frames;
        cv::VideoCapture capture(output, cv::CAP_FFMPEG);
        for (cv::Mat frame; capture.read(frame);) frames.push_back(frame.clone());
        return frames;
    };
    const std::vector<cv::Mat> plain = render({});
    const std::vector<cv::Mat> stamped = render({"stamp"});
    ASSERT_EQ(plain.size(), stamped.size());
    ASSERT_FALSE(plain.empty());
    TableParams p;
    p.COLS = 2;
    p.ROWS = 2;
    p.WIDTH = 192;
    p.HEIGHT = 192;
    const TableLayout layout = ComputeLayout(p);
    // Every seventh frame is checked. In the top-left region, half the cell's width by a fifth of
    // its height, some pixel must differ by more than 100. The lower half must still decode the
    // same number, so the stamp stays in the corner.
    for (std::size_t n = 0; n < plain.size(); n += 7) {
        for (int i = 0; i < 4; ++i) {
            const CellRect c = layout.cell(i);
            const cv::Rect corner(c.x, c.y, c.w / 2, c.h / 5);
            const cv::Rect lower(c.x, c.y + c.h / 2, c.w, c.h / 2);
            EXPECT_GT(cv::norm(plain[n](corner), stamped[n](corner), cv::NORM_INF), 100) << "step " << n << " cell " << i;
            EXPECT_EQ(DecodeRegion(stamped[n], lower), DecodeRegion(plain[n], lower)) << "step " << n << " cell " << i;
        }
    }
}

#include <signal.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include "compositor/table_layout.h"
#include "frame_video.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::testing;
namespace fs = std::filesystem;

namespace {

const std::string kSeparator = "\n-------------------------------------------------------------\n";

// A 241-frame lossless video and its H.264 copy, and a marked one for orientation.
class GridRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new std::string(NewTempDir());
        lossless_ = new std::string(*dir_ + "/coded.mkv");
        WriteCodedVideo(*lossless_, {.frames = 241, .width = 32, .height = 24});
        h264_ = new std::string(*dir_ + "/coded.mp4");
        TranscodeToH264(*lossless_, *h264_, 30);
        marked_ = new std::string(*dir_ + "/marked.mkv");
        WriteCodedVideo(*marked_, {.frames = 30, .width = 64, .height = 48, .look = FrameLook::Marked});
    }

    void SetUp() override { out_ = NewTempDir(); }

    static ProcessResult Render(std::vector<std::string> args) {
        args.insert(args.begin(), ProgramPath("GridRenderer"));
        return RunProcess(args);
    }

    static std::vector<cv::Mat> ReadFrames(const std::string& path) {
        std::vector<cv::Mat> frames;
        cv::VideoCapture capture(path, cv::CAP_FFMPEG);
        cv::Mat frame;
        while (capture.read(frame)) frames.push_back(frame.clone());
        return frames;
    }

    // The frame the plan puts in cell i at step n: each block starts its cells at
    // B0 + b x blockLen x C + i x blockLen, then reads `speed` frames per step.
    // A frame past the 241 of the video shows black (-1).
    static int PlannedFrame(double B0, int L, int blocks, int cells, int speed, int cell, int step) {
        const double blockLen = static_cast<double>(L) / blocks;
        const long long pos = static_cast<long long>(step) * speed;
        const int b = static_cast<int>(std::trunc(pos / blockLen));
        long long firstPos = pos;
        while (firstPos - speed >= 0 && static_cast<int>(std::trunc((firstPos - speed) / blockLen)) == b)
            firstPos -= speed;
        const double start = B0 + b * blockLen * cells + cell * blockLen;
        const long long frame = static_cast<long long>(start) + pos - firstPos + speed - 1;
        return frame < 241 ? static_cast<int>(frame) : -1;
    }

    static std::string* dir_;
    static std::string* lossless_;
    static std::string* h264_;
    static std::string* marked_;
    std::string out_;
};

std::string* GridRendererTest::dir_;
std::string* GridRendererTest::lossless_;
std::string* GridRendererTest::h264_;
std::string* GridRendererTest::marked_;

}  // namespace

TEST_F(GridRendererTest, FramesShowThePlannedSourceFrames) {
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
        // Steps longer than a cell's stretch: one step, the last cell past the video; the
        // largest step puts every cell past it, and the run still ends at once.
        {{"cols=2", "rows=2", "speed=100"}, 2, 2, 1, 100, 0, 60},
        {{"cols=2", "rows=2", "speed=2147483647"}, 2, 2, 1, 2147483647, 0, 60},
    };
    for (const std::string* video : {lossless_, h264_}) {
        for (const Case& c : cases) {
            const std::string output = out_ + "/table.avi";
            std::vector<std::string> args = c.words;
            if (args.back().rfind("FOURCC=", 0) != 0) args.push_back("FOURCC=MJPG");
            args.push_back("width=" + std::to_string(48 * c.cols));
            args.push_back("height=" + std::to_string(48 * c.rows));
            args.push_back(*video);
            args.push_back(output);
            const ProcessResult r = Render(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const std::vector<cv::Mat> frames = ReadFrames(output);
            const int steps = static_cast<int>((static_cast<long long>(c.L) + c.speed - 1) / c.speed);
            ASSERT_EQ(static_cast<int>(frames.size()), steps) << ::testing::PrintToString(args);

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
                    const cv::Rect middle(r.x + r.w / 4, r.y + r.h / 4, r.w / 2, r.h / 2);
                    ASSERT_EQ(DecodeRegion(frames[n], middle),
                              PlannedFrame(c.B0, c.L, c.blocks, c.cols * c.rows, c.speed, i, n))
                        << ::testing::PrintToString(args) << " step " << n << " cell " << i;
                }
            }
            if (p.BORDER > 0) {
                const cv::Vec3b corner = frames[0].at<cv::Vec3b>(0, 0);
                EXPECT_GT(corner[2], 200) << "red border";
                EXPECT_LT(corner[0], 60);
            }
        }
    }
}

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
        ASSERT_EQ(frames.size(), 29u);
        const cv::Vec3b white = frames[0].at<cv::Vec3b>(c.whiteAt);
        EXPECT_GT(std::min({white[0], white[1], white[2]}), 200) << c.word;
    }
}

TEST_F(GridRendererTest, ReportAndProgress) {
    const std::string output = out_ + "/report.avi";
    const ProcessResult r = Render({"cols=2", "rows=2", "blocks=2", "width=64", "nofps", "speed=3",
                                    "FOURCC=MJPG", "begin=1", "end=2.6", "border=1",
                                    "border_color=ffffff", "hmirror", *lossless_, output});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Frames 25 to 65: L = 10, steps 0, 3, 6, 9.
    EXPECT_EQ(r.out, kSeparator + "Input file:\t" + *lossless_ + "\nOutput file:\t" + output +
                         "\nTime:\t\tbegin=1\tend=2.6\nResolution:\t64x48\nTable:\t\t2x2\n"
                         "Blocks:\t\t2\nBorder:\t\t1 (ffffff)\nSpeed:\t\t3\nFOURCC:\t\tMJPG\n"
                         "FPS:\t\t25\nOperations:\thmirror\t" + kSeparator +
                         "Processed: 0% (1 / 3)\nProcessed: 1% (2 / 3)\nProcessed: 2% (3 / 3)\n"
                         "Processed: 3% (4 / 3)\nFinished!\n");
    EXPECT_EQ(r.err, "");
    cv::VideoCapture capture(output, cv::CAP_FFMPEG);
    EXPECT_DOUBLE_EQ(capture.get(cv::CAP_PROP_FPS), 25);

    const ProcessResult rate = Render({"cols=1", "rows=1", "fps=12.5", "width=32", "FOURCC=MJPG",
                                       *lossless_, output});
    ASSERT_EQ(rate.exitCode, 0) << rate.err;
    EXPECT_NE(rate.out.find("FPS:\t\t12.5\n"), std::string::npos);
    cv::VideoCapture slow(output, cv::CAP_FFMPEG);
    EXPECT_DOUBLE_EQ(slow.get(cv::CAP_PROP_FPS), 12.5);
    EXPECT_EQ(slow.get(cv::CAP_PROP_FRAME_COUNT), 240);
}

TEST_F(GridRendererTest, FailuresAreReportedAndLeaveNoFile) {
    const std::string output = out_ + "/failed.avi";
    const std::string missing = out_ + "/missing.mp4";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{missing, output}, "GridRenderer: cannot open the video " + missing + "\n"},
        {{"width=64", *lossless_, out_ + "/no/such/folder/t.avi"},
         "GridRenderer: cannot write " + out_ + "/no/such/folder/t.avi with FOURCC=XVID at 64x48 pixels\n"},
        {{"FOURCC=H263", "width=64", *lossless_, output},
         "GridRenderer: cannot write " + output + " with FOURCC=H263 at 64x48 pixels\n"},
        {{"FOURCC=I263", "width=352", "height=288", *lossless_, output},
         "GridRenderer: cannot write " + output + " with FOURCC=I263 at 352x288 pixels\n"},
        {{"FOURCC=XV", *lossless_, output}, "GridRenderer: FOURCC=XV is not four characters\n"},
        {{"cols=15", "rows=15", "end=8", *lossless_, output},
         "GridRenderer: the range of " + *lossless_ +
             " holds fewer frames than the 225 cells of the table: nothing to write\n"},
        {{"cols=0", *lossless_, output}, "GridRenderer: cols=0 is out of range (1 to 100)\n"},
        {{"speed=0", *lossless_, output}, "GridRenderer: speed=0 is out of range (at least 1)\n"},
        {{"blocks=0", *lossless_, output}, "GridRenderer: blocks=0 is out of range (at least 1)\n"},
        {{output}, ""},  // the usage line
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        if (c.args.size() > 1 && c.args[0].rfind("cols=", 0) != 0)
            args.insert(args.begin(), {"cols=1", "rows=1"});  // one source opens faster than 100
        const ProcessResult r = Render(args);
        EXPECT_EQ(r.exitCode, 1) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(output)) << ::testing::PrintToString(c.args);
        EXPECT_FALSE(fs::exists(output + ".part.avi"));
    }
    const ProcessResult usage = Render({});
    EXPECT_EQ(usage.exitCode, 0);
    EXPECT_EQ(usage.out.rfind("Usage: GridRenderer ", 0), 0u);
}

TEST_F(GridRendererTest, StoppedBySignalTheFilePlays) {
    const std::string long_ = out_ + "/long.mkv";
    WriteCodedVideo(long_, {.frames = 4000, .width = 32, .height = 24});
    const std::string output = out_ + "/stopped.avi";
    const std::string part = output + ".part.avi";
    // Large frames, so that the run lasts long enough to be stopped half way.
    const ProcessResult stopped = RunProcess(
        {ProgramPath("GridRenderer"), "cols=1", "rows=1", "width=1920", "height=1440", "FOURCC=MJPG",
         long_, output},
        [&](int pid) {
            // Stop it once it has written some frames.
            for (int i = 0; i < 2000; ++i) {
                std::error_code ignored;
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
    EXPECT_LT(frames.size(), 3999u);
    for (std::size_t n = 0; n < frames.size(); n += 7)
        EXPECT_EQ(DecodeRegion(frames[n], cv::Rect(800, 600, 200, 200)), static_cast<int>(n));
    EXPECT_EQ(DecodeRegion(frames.back(), cv::Rect(800, 600, 200, 200)), static_cast<int>(frames.size()) - 1);
}

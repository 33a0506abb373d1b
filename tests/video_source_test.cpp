/*
 * Runs one set of tests against each VideoSource kind, OpenCV and FFmpeg, each given by a factory.
 * Every test works on a lossless 120-frame 64x48 video and an H.264 copy, in which each frame
 * carries its own index, recovered by DecodeRegion. The checks cover the reported facts,
 * sequential reads, exact seeks, skip, failing to open, and that ComposePicture gives a canvas
 * identical to one composed cell by cell for any worker count. The last test runs GridSnapper as a
 * child process to see which FFmpeg log lines reach stderr under different environment settings.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "compositor/canvas.h"
#include "compositor/cell_pipeline.h"
#include "compositor/picture_composer.h"
#include "compositor/table_layout.h"
#include "compositor/video_source.h"
#include "child_process.h"
#include "frame_video.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::testing;

namespace {

struct SourceKind {
    const char* name;
    // The same factory is handed to ComposePicture in the parallel test.
    std::unique_ptr<VideoSource> (*make)();
};

// Lets gtest print the parameter by its name.
void PrintTo(const SourceKind& kind, std::ostream* out) { *out << kind.name; }

// Every source must pass the same checks.
class VideoSourceTest : public ::testing::TestWithParam<SourceKind> {
protected:
    std::unique_ptr<VideoSource> MakeSource() { return GetParam().make(); }

    void SetUp() override {
        dir_ = NewTempDir();
        lossless_ = dir_ + "/coded.mkv";
        WriteCodedVideo(lossless_, {.frames = 120, .width = 64, .height = 48});
        h264_ = dir_ + "/coded.mp4";
        TranscodeToH264(lossless_, h264_, 12);
    }

    // Returns -2 when the seek or the read fails, a value no frame index takes, so a failed seek
    // shows up as a mismatch in the expectation.
    int FrameAt(VideoSource& source, double position) {
        cv::Mat frame;
        if (!source.setPosition(position) || !source.read(frame)) return -2;
        return DecodeRegion(frame, cv::Rect(0, 0, frame.cols, frame.rows));
    }

    std::string dir_, lossless_, h264_;
};

}  // namespace

TEST_P(VideoSourceTest, FactsOfTheCodedVideos) {
    for (const std::string& path : {lossless_, h264_}) {
        auto source = MakeSource();
        ASSERT_TRUE(source->open(path)) << path;
        const SourceFacts facts = source->facts();
        EXPECT_EQ(facts.width, 64) << path;
        EXPECT_EQ(facts.height, 48) << path;
        EXPECT_DOUBLE_EQ(facts.fps, 25) << path;
        EXPECT_EQ(facts.frameCount, 120) << path;
    }
}

TEST_P(VideoSourceTest, SequentialReadsTellEveryFrame) {
    for (const std::string& path : {lossless_, h264_}) {
        auto source = MakeSource();
        ASSERT_TRUE(source->open(path));
        cv::Mat frame;
        for (int i = 0; i < 120; ++i) {
            ASSERT_TRUE(source->read(frame)) << path << " frame " << i;
            ASSERT_EQ(DecodeRegion(frame, cv::Rect(0, 0, 64, 48)), i) << path;
        }
        // Past the last frame a read fails and leaves the frame empty.
        EXPECT_FALSE(source->read(frame)) << "past the end";
        EXPECT_TRUE(frame.empty());
    }
}

TEST_P(VideoSourceTest, SeeksLandOnTheExactFrame) {
    // Forward and backward jumps, into the middle of groups of pictures and onto keyframes.
    const int targets[] = {0, 1, 11, 12, 13, 59, 60, 119, 5, 100, 47, 48, 23, 118};
    for (const std::string& path : {lossless_, h264_}) {
        auto source = MakeSource();
        ASSERT_TRUE(source->open(path));
        for (int t : targets) EXPECT_EQ(FrameAt(*source, t), t) << path << " target " << t;
    }
}

TEST_P(VideoSourceTest, SkipMovesOnWithoutReading) {
    auto source = MakeSource();
    ASSERT_TRUE(source->open(h264_));
    ASSERT_TRUE(source->setPosition(30));
    // From position 30, two skips mean the next read must give frame 32: each skip moves on by
    // exactly one frame.
    EXPECT_TRUE(source->skip());
    EXPECT_TRUE(source->skip());
    cv::Mat frame;
    ASSERT_TRUE(source->read(frame));
    EXPECT_EQ(DecodeRegion(frame, cv::Rect(0, 0, 64, 48)), 32);
}

TEST_P(VideoSourceTest, MissingFileDoesNotOpen) {
    auto source = MakeSource();
    // After a failed open the source reports closed and reads fail with an empty frame.
    EXPECT_FALSE(source->open(dir_ + "/missing.mp4"));
    EXPECT_FALSE(source->isOpened());
    cv::Mat frame;
    EXPECT_FALSE(source->read(frame));
    EXPECT_TRUE(frame.empty());
}

TEST_P(VideoSourceTest, ParallelPictureEqualsOneByOne) {
    TableParams params;
    params.COLS = 5;
    params.ROWS = 4;
    params.WIDTH = 300;
    params.HEIGHT = 200;
    params.BORDER = 2;
    params.BORDER_COLOR = 0x0000ff;
    // Five columns by four rows give the 20 cells that the 20 frame numbers below fill.
    const TableLayout layout = ComputeLayout(params);
    // Repeats, neighbours, jumps back and frames past the end (black cells).
    const std::vector<std::int64_t> frames = {0,  1,  2,  2,  50, 13,  119, 120, 500, 7,
                                              70, 71, 72, 12, 11, 100, 99,  3,   60,  60};
    for (const std::string& path : {lossless_, h264_}) {
        // The reference: one source, a seek and a read for every cell in cell order,
        // each frame delivered at its cell's size.
        cv::Mat serial = PrepareCanvas(params.WIDTH, params.HEIGHT, params.BORDER_COLOR);
        auto source = MakeSource();
        ASSERT_TRUE(source->open(path));
        CellBuffers buffers;
        for (int k = 0; k < 20; ++k) {
            // The output size is set before each read so the frame arrives at this cell's size.
            source->setOutputSize(ScaledCellSize(layout.cell(k), params));
            source->setPosition(static_cast<double>(frames[k]));
            // The result is not checked: for frames 120 and 500, past the 120-frame end, the read
            // fails and those cells are expected to stay all zero below.
            source->read(buffers.frame);
            ComposeCell(buffers, layout.cell(k), params, serial);
        }
        for (int k = 0; k < 20; ++k) {
            const CellRect r = layout.cell(k);
            // -1 marks a cell expected to stay black.
            const int expected = frames[k] < 120 ? static_cast<int>(frames[k]) : -1;
            if (expected >= 0)
                EXPECT_EQ(DecodeRegion(serial, cv::Rect(r.x, r.y, r.w, r.h)), expected) << path << " cell " << k;
            else
                EXPECT_EQ(cv::countNonZero(serial(cv::Rect(r.x, r.y, r.w, r.h)).reshape(1)), 0) << "cell " << k;
        }
        // Worker counts cover 0, one, a few, as many as the cells (20) and more than the cells
        // (64).
        for (int workers : {1, 0, 2, 3, 7, 20, 64}) {
            cv::Mat parallel = PrepareCanvas(params.WIDTH, params.HEIGHT, params.BORDER_COLOR);
            ComposePicture(path, frames, params, layout, parallel, workers, GetParam().make);
            // An infinity norm of 0 means every pixel of every channel matches.
            EXPECT_EQ(cv::norm(serial, parallel, cv::NORM_INF), 0) << path << " with " << workers << " workers";
        }
    }
}

// The name generator makes the test names end in OpenCv or Ffmpeg.
INSTANTIATE_TEST_SUITE_P(Sources, VideoSourceTest,
                         ::testing::Values(SourceKind{"OpenCv", MakeOpenCvSource},
                                           SourceKind{"Ffmpeg", MakeFfmpegSource}),
                         [](const auto& info) { return std::string(info.param.name); });

// FFmpeg's libraries warn for every cell of an MJPEG video ("deprecated pixel format
// used"): only their errors reach stderr, unless QUILTOR_FFMPEG_LOG=verbose.
TEST(MediaLogTest, ErrorsOnlyUnlessVerbose) {
    const std::string dir = NewTempDir();
    const std::string mjpeg = dir + "/mjpeg.avi";
    // Makes a one-second MJPEG video in yuvj420p, the pixel format that triggers the warning.
    const ProcessResult made = RunProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48:duration=1",
                                           "-c:v", "mjpeg", "-pix_fmt", "yuvj420p", mjpeg});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The warning is expected only when QUILTOR_FFMPEG_LOG=verbose is set, whichever source
    // QUILTOR_VIDEO_SOURCE selects.
    const struct { std::vector<std::string> env; bool warned; } cases[] = {
        {{}, false},
        {{"QUILTOR_VIDEO_SOURCE=opencv"}, false},
        {{"QUILTOR_FFMPEG_LOG=verbose"}, true},
        {{"QUILTOR_FFMPEG_LOG=verbose", "QUILTOR_VIDEO_SOURCE=opencv"}, true},
    };
    for (const auto& c : cases) {
        // Built only to label failure messages with the case's environment.
        std::string env = "environment:";
        for (const std::string& e : c.env) env += " " + e;
        ChildProcess snapper({ProgramPath("GridSnapper"), "cols=2", "rows=2", "width=128", mjpeg, dir + "/table.png"}, c.env);
        ASSERT_EQ(snapper.wait(), 0) << env << ": " << snapper.err();
        // Without verbose logging stderr must be entirely empty, not merely free of this one
        // warning.
        if (c.warned) EXPECT_NE(snapper.err().find("deprecated pixel format used"), std::string::npos) << env;
        else EXPECT_EQ(snapper.err(), "") << env;
    }
}

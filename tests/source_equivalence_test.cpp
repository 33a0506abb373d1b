// The FFmpeg source must give exactly what OpenCV's capture gives: the same facts,
// and the same frame for the same position, whatever the container and codec.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "compositor/video_source.h"
#include "frame_video.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::testing;

namespace {

class SourceEquivalenceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string dir = NewTempDir();
        videos_ = new std::vector<std::string>;
        const std::string mkv = dir + "/coded.mkv";
        WriteCodedVideo(mkv, {.frames = 150, .width = 64, .height = 48});
        const std::string avi = dir + "/coded.avi";
        WriteCodedVideo(avi, {.frames = 90, .width = 48, .height = 32, .fps = 30});
        const std::string ntsc = dir + "/ntsc.mkv";
        WriteCodedVideo(ntsc, {.frames = 120, .width = 64, .height = 48, .fps = 29.97});
        videos_->push_back(mkv);
        videos_->push_back(avi);
        for (int gop : {1, 12, 50}) {
            videos_->push_back(dir + "/gop" + std::to_string(gop) + ".mp4");
            TranscodeToH264(mkv, videos_->back(), gop);
        }
        videos_->push_back(dir + "/ntsc.mp4");
        TranscodeToH264(ntsc, videos_->back(), 25);
        // Recordings that do not start at time 0.
        const std::string offsetMp4 = dir + "/offset.mp4";
        const std::string offsetMkv = dir + "/offset.mkv";
        for (const auto& [out, extra] : {std::pair{offsetMp4, "3.2"}, std::pair{offsetMkv, "7"}}) {
            const ProcessResult r = RunProcess({"ffmpeg", "-v", "error", "-y", "-i", videos_->at(3),
                                                "-c", "copy", "-output_ts_offset", extra, out});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            videos_->push_back(out);
        }
    }

    // What a source shows after moving to `position`: the frame's pixels, empty at the end.
    static cv::Mat FrameAt(VideoSource& source, double position) {
        cv::Mat frame;
        source.setPosition(position);
        source.read(frame);
        return frame;
    }

    static std::vector<std::string>* videos_;
};

std::vector<std::string>* SourceEquivalenceTest::videos_;

void ExpectSamePicture(const cv::Mat& expected, const cv::Mat& actual, const std::string& where) {
    ASSERT_EQ(expected.empty(), actual.empty()) << where;
    if (expected.empty()) return;
    ASSERT_EQ(expected.size(), actual.size()) << where;
    const int frame = DecodeRegion(expected, cv::Rect(0, 0, expected.cols, expected.rows));
    EXPECT_EQ(DecodeRegion(actual, cv::Rect(0, 0, actual.cols, actual.rows)), frame) << where;
    EXPECT_EQ(cv::norm(expected, actual, cv::NORM_INF), 0) << where << " frame " << frame;
}

}  // namespace

TEST_F(SourceEquivalenceTest, SameFacts) {
    for (const std::string& path : *videos_) {
        auto reference = MakeOpenCvSource();
        auto source = MakeFfmpegSource();
        ASSERT_TRUE(reference->open(path)) << path;
        ASSERT_TRUE(source->open(path)) << path;
        const SourceFacts a = reference->facts();
        const SourceFacts b = source->facts();
        EXPECT_EQ(a.width, b.width) << path;
        EXPECT_EQ(a.height, b.height) << path;
        EXPECT_DOUBLE_EQ(a.fps, b.fps) << path;
        EXPECT_EQ(a.frameCount, b.frameCount) << path;
    }
}

TEST_F(SourceEquivalenceTest, SameFramesReadOnAndAfterSeeks) {
    for (const std::string& path : *videos_) {
        auto reference = MakeOpenCvSource();
        auto source = MakeFfmpegSource();
        ASSERT_TRUE(reference->open(path));
        ASSERT_TRUE(source->open(path));
        const auto count = static_cast<double>(reference->facts().frameCount);
        // Every frame in order, then past the end.
        for (int i = 0; i <= count; ++i) {
            cv::Mat a, b;
            reference->read(a);
            source->read(b);
            ExpectSamePicture(a, b, path + " read " + std::to_string(i));
        }
        // Jumps back and forth, short and long, fractional, onto the last frame and past it.
        const double targets[] = {0,  -3, 1,  2,   17,  16.7, 40, 41,  43,  44, 12, 11,
                                  13, 60, 59.9, 88, count - 1, count, count + 5, 3, 70, 71,
                                  100, 5, 30, 31, 32, 89};
        for (double t : targets) {
            ExpectSamePicture(FrameAt(*reference, t), FrameAt(*source, t),
                              path + " at " + std::to_string(t));
            // And the frames after it, read on and passed over.
            cv::Mat a, b;
            reference->skip();
            source->skip();
            reference->read(a);
            source->read(b);
            ExpectSamePicture(a, b, path + " two after " + std::to_string(t));
        }
    }
}

TEST_F(SourceEquivalenceTest, ScaledReadShowsTheSameFrame) {
    auto source = MakeFfmpegSource();
    ASSERT_TRUE(source->open(videos_->at(3)));
    source->setOutputSize(cv::Size(20, 30));
    cv::Mat frame = FrameAt(*source, 33);
    ASSERT_EQ(frame.size(), cv::Size(20, 30));
    EXPECT_EQ(DecodeRegion(frame, cv::Rect(0, 0, 20, 30)), 33);
    source->setOutputSize(cv::Size());
    source->read(frame);
    ASSERT_EQ(frame.size(), cv::Size(64, 48));
    EXPECT_EQ(DecodeRegion(frame, cv::Rect(0, 0, 64, 48)), 34);
}

TEST_F(SourceEquivalenceTest, OneDecodingThreadGivesTheSameFrames) {
    for (int threads : {1, 3}) {
        auto source = MakeFfmpegSource();
        source->setDecoderThreads(threads);
        ASSERT_TRUE(source->open(videos_->at(4)));
        for (int t : {77, 3, 120, 49, 50}) {
            const cv::Mat frame = FrameAt(*source, t);
            ASSERT_FALSE(frame.empty());
            EXPECT_EQ(DecodeRegion(frame, cv::Rect(0, 0, frame.cols, frame.rows)), t) << threads;
        }
    }
}

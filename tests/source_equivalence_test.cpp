// The FFmpeg source must give exactly what OpenCV's capture gives: the same facts,
// and the same frame for the same position, whatever the container and codec.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "compositor/video_source.h"
#include "frame_video.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::testing;
namespace fs = std::filesystem;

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
        // Transport streams keep no seek index (and start at 1.4 s).
        videos_->push_back(dir + "/gop12.ts");
        TranscodeToH264(mkv, videos_->back(), 12);
        videos_->push_back(dir + "/ntsc.ts");
        TranscodeToH264(ntsc, videos_->back(), 25);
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
        std::vector<cv::Mat> inOrder;
        for (int i = 0; i <= count; ++i) {
            cv::Mat a, b;
            reference->read(a);
            source->read(b);
            ExpectSamePicture(a, b, path + " read " + std::to_string(i));
            inOrder.push_back(b);
        }
        // OpenCV's capture seeks a transport stream to wrong frames (it searches the
        // stream by timestamps and lands where the search ends), so there the frames
        // read in order are the reference for seeks.
        const bool captureSeeksRight = !path.ends_with(".ts");
        const auto inOrderAt = [&](double t) {
            const auto n = std::max<std::int64_t>(0, static_cast<std::int64_t>(t));
            return n < static_cast<std::int64_t>(count) ? inOrder[n] : cv::Mat();
        };
        // Jumps back and forth, short and long, fractional, onto the last frame and past it.
        const double targets[] = {0,  -3, 1,  2,   17,  16.7, 40, 41,  43,  44, 12, 11,
                                  13, 60, 59.9, 88, count - 1, count, count + 5, 3, 70, 71,
                                  100, 5, 30, 31, 32, 89};
        for (double t : targets) {
            const cv::Mat expected = captureSeeksRight ? FrameAt(*reference, t) : inOrderAt(t);
            ExpectSamePicture(expected, FrameAt(*source, t), path + " at " + std::to_string(t));
            // And the frames after it, read on and passed over.
            cv::Mat a, b;
            if (captureSeeksRight) {
                reference->skip();
                reference->read(a);
            } else if (t < count) {
                a = inOrderAt(std::max(0.0, t) + 2);
            }
            source->skip();
            source->read(b);
            ExpectSamePicture(a, b, path + " two after " + std::to_string(t));
        }
    }
}

// Only the first source of a file in a process decodes its first frame to number the
// frames; each later one starts decoding at its own first seek.
TEST_F(SourceEquivalenceTest, FirstSeekOfEachFreshSourceLandsOnTheFrame) {
    for (const std::string& path : *videos_) {
        if (path.ends_with(".ts")) continue;  // the capture seeks these to wrong frames
        auto reference = MakeOpenCvSource();
        ASSERT_TRUE(reference->open(path));
        const auto count = static_cast<double>(reference->facts().frameCount);
        for (double t : {0.0, 1.0, 2.0, 13.0, 40.0, 41.0, 75.0, count - 1, count}) {
            auto fresh = MakeFfmpegSource();
            ASSERT_TRUE(fresh->open(path));
            const std::string where = path + " first seek to " + std::to_string(t);
            ExpectSamePicture(FrameAt(*reference, t), FrameAt(*fresh, t), where);
            cv::Mat a, b;  // and reading on from there
            reference->skip();
            reference->read(a);
            fresh->skip();
            fresh->read(b);
            ExpectSamePicture(a, b, where + ", two after");
        }
    }
}

// Matroska keeps its seek index (cues) at the end of the file and reads it on the first
// seek: until then a source knew only the keyframes near the start, took every target
// for one to read on to from there, and decoded from the start of an hour to reach its
// middle.
TEST(MatroskaSourceTest, KeyframesAreKnownThroughTheFileFromItsOpen) {
    const std::string dir = NewTempDir();
    const std::string coded = dir + "/coded.mkv", mkv = dir + "/gop25.mkv";
    WriteCodedVideo(coded, {.frames = 1500, .width = 64, .height = 48});
    TranscodeToH264(coded, mkv, 25);
    auto source = MakeFfmpegSource();
    ASSERT_TRUE(source->open(mkv));
    EXPECT_EQ(source->seekStart(1400), 1375) << "the keyframe a seek aiming 16 frames before lands on";
    auto reference = MakeOpenCvSource();
    ASSERT_TRUE(reference->open(mkv));
    cv::Mat expected, actual;
    reference->setPosition(1400);
    reference->read(expected);
    source->setPosition(1400);
    source->read(actual);
    ExpectSamePicture(expected, actual, mkv + " at 1400");
}

// Plans of which frames to decode rest on where a seek starts. MP4's index holds
// decoding times, ahead of the keyframes' presentation by the B-frames' delay: a
// keyframe is reached only from its presentation time on.
TEST_F(SourceEquivalenceTest, SeekStartIsTheKeyframeASeekLandsOn) {
    for (const std::string& path : *videos_) {
        if (fs::path(path).extension() == ".ts") continue;  // indexed by the source itself
        auto source = MakeFfmpegSource();
        ASSERT_TRUE(source->open(path));
        std::int64_t frames = 0;  // those there are (a file moved in time may say more)
        for (cv::Mat frame; source->skip();) ++frames;
        ASSERT_GT(frames, 0) << path;
        for (std::int64_t f = 0; f < frames; ++f) {
            const std::int64_t landing = std::clamp<std::int64_t>(KeyframeASeekLandsOn(path, f), 0, f);
            ASSERT_EQ(source->seekStart(f), landing) << path << " frame " << f;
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

// A table's decoders get more threads where they have more to read: the count
// changes between moves, on containers with their own index and without.
TEST_F(SourceEquivalenceTest, ThreadsChangedBetweenMovesGiveTheSameFrames) {
    for (const std::string& path : {videos_->at(3), videos_->at(1), videos_->at(8)}) {
        auto source = MakeFfmpegSource();
        source->setDecoderThreads(1);
        ASSERT_TRUE(source->open(path));
        const int threads[] = {3, 1, 2, 2, 4, 1};
        const int moves[] = {40, 44, 45, 12, 70, 71};  // short jumps forward would read on
        for (int i = 0; i < 6; ++i) {
            source->setDecoderThreads(threads[i]);
            const cv::Mat frame = FrameAt(*source, moves[i]);
            ASSERT_FALSE(frame.empty()) << path;
            EXPECT_EQ(DecodeRegion(frame, cv::Rect(0, 0, frame.cols, frame.rows)), moves[i]) << path << " " << threads[i];
            cv::Mat next;
            ASSERT_TRUE(source->read(next));
            EXPECT_EQ(DecodeRegion(next, cv::Rect(0, 0, next.cols, next.rows)), moves[i] + 1) << path;
        }
    }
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

// Frames passed over by a step larger than one (and on the way to a seek's target)
// are partly left undecoded: the frames shown must still be exactly those of a
// plain read of every frame, whatever the step, the thread count and the B-frames.
TEST_F(SourceEquivalenceTest, StepsShowTheFramesOfAPlainRead) {
    std::vector<std::string> paths = *videos_;
    // Three B-frames between references, always: most frames are ones nothing refers to.
    const std::string forced = NewTempDir() + "/bframes.mp4";
    const ProcessResult r = RunProcess({"ffmpeg", "-v", "error", "-y", "-i", videos_->at(0), "-c:v",
                                        "libx264", "-preset", "veryfast", "-g", "30", "-bf", "3",
                                        "-x264-params", "b-adapt=0:b-pyramid=none", "-pix_fmt",
                                        "yuv420p", forced});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    paths.push_back(forced);
    for (const std::string& path : paths) {
        std::vector<int> plain;  // the number each frame of a plain read shows
        {
            auto source = MakeFfmpegSource();
            ASSERT_TRUE(source->open(path));
            cv::Mat frame;
            while (source->read(frame)) plain.push_back(DecodeRegion(frame, cv::Rect(0, 0, 8, 8)));
        }
        ASSERT_GT(plain.size(), 80u) << path;
        for (int threads : {0, 1}) {
            for (int step : {1, 2, 3, 7}) {
                for (int start : {0, 5, 37}) {
                    auto source = MakeFfmpegSource();
                    source->setDecoderThreads(threads);
                    ASSERT_TRUE(source->open(path));
                    const std::string where = path + " threads " + std::to_string(threads) + " step " +
                                              std::to_string(step) + " from " + std::to_string(start);
                    // As a cell steps: straight to the frame shown, then read it.
                    for (int n = start; n < static_cast<int>(plain.size()); n += step) {
                        cv::Mat frame;
                        ASSERT_TRUE(source->setPosition(n)) << where;
                        ASSERT_TRUE(source->read(frame)) << where << " at " << n;
                        ASSERT_EQ(DecodeRegion(frame, cv::Rect(0, 0, 8, 8)), plain[n]) << where << " at " << n;
                    }
                    // As the table loop steps: pass over the frames between, then read.
                    auto stepping = MakeFfmpegSource();
                    stepping->setDecoderThreads(threads);
                    ASSERT_TRUE(stepping->open(path));
                    stepping->setPosition(start);
                    for (int n = start; n < static_cast<int>(plain.size()); n += step) {
                        if (n > start) {
                            ASSERT_EQ(stepping->skipFrames(step - 1), step - 1) << where << " to " << n;
                        }
                        cv::Mat frame;
                        ASSERT_TRUE(stepping->read(frame)) << where << " stepping at " << n;
                        ASSERT_EQ(DecodeRegion(frame, cv::Rect(0, 0, 8, 8)), plain[n]) << where << " stepping at " << n;
                    }
                }
            }
        }
    }
}

// Containers without a seek index, read by the FFmpeg source alone (OpenCV's capture
// counts no frames in a cut AVI): every frame counted, read in order and after seeks.
TEST(UnindexedVideoTest, CutRecordingsReadInFull) {
    const std::string dir = NewTempDir();
    const std::string killed = dir + "/killed.avi";
    WriteCrashCutAvi(killed, {.frames = 150, .width = 64, .height = 48});
    // The writer died inside the last frame: that frame is no frame.
    const std::string cutShort = dir + "/cut short.avi";
    fs::copy_file(killed, cutShort);
    fs::resize_file(cutShort, fs::file_size(cutShort) - 3);
    // H.264 with B-frames in an AVI written to a pipe: no index, no presentation times.
    const std::string coded = dir + "/coded.mkv";
    WriteCodedVideo(coded, {.frames = 150, .width = 64, .height = 48});
    const std::string piped = dir + "/piped.avi";
    const ProcessResult r = RunProcess({"sh", "-c", "ffmpeg -v error -i \"$0\" -c:v libx264 -g 12 -bf 2 "
                                                    "-pix_fmt yuv420p -f avi - > \"$1\"", coded, piped});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const struct { std::string path; std::int64_t frames; } cases[] = {
        {killed, 150}, {cutShort, 149}, {piped, 150}};
    for (const auto& c : cases) {
        auto source = MakeFfmpegSource();
        ASSERT_TRUE(source->open(c.path)) << c.path;
        const SourceFacts facts = source->facts();
        EXPECT_EQ(facts.frameCount, c.frames) << c.path;
        EXPECT_DOUBLE_EQ(facts.fps, 25) << c.path;
        const auto numberOf = [](const cv::Mat& m) { return m.empty() ? -1 : DecodeRegion(m, cv::Rect(0, 0, m.cols, m.rows)); };
        std::vector<cv::Mat> inOrder(c.frames);
        for (std::int64_t i = 0; i < c.frames; ++i) {
            ASSERT_TRUE(source->read(inOrder[i])) << c.path << " read " << i;
            ASSERT_EQ(numberOf(inOrder[i]), i) << c.path;
        }
        cv::Mat frame;
        EXPECT_FALSE(source->read(frame)) << c.path << " past the end";

        // Seeks through this source, and through another that finds the file indexed.
        auto another = MakeFfmpegSource();
        ASSERT_TRUE(another->open(c.path));
        EXPECT_EQ(another->facts().frameCount, c.frames);
        const std::int64_t last = c.frames - 1;
        const std::int64_t targets[] = {0, 13, 12, 11, 100, 101, 24, 23, last, 5, last + 1, 60, 59, 61, 200, 1, 36};
        for (VideoSource* s : {source.get(), another.get()}) {
            for (std::int64_t t : targets) {
                const std::string where = c.path + " at " + std::to_string(t);
                ASSERT_TRUE(s->setPosition(static_cast<double>(t))) << where;
                s->read(frame);
                if (t > last) {
                    EXPECT_TRUE(frame.empty()) << where;
                    continue;
                }
                ASSERT_EQ(numberOf(frame), t) << where;
                EXPECT_EQ(cv::norm(frame, inOrder[t], cv::NORM_INF), 0) << where;
                // Passed over, then read on.
                EXPECT_EQ(s->skip(), t + 1 <= last) << where;
                s->read(frame);
                EXPECT_EQ(numberOf(frame), t + 2 <= last ? t + 2 : -1) << where;
            }
        }
    }
}

// A recording still being written grows between opens: each open counts what is there.
TEST(UnindexedVideoTest, GrowingRecordingIsCountedAgain) {
    const std::string dir = NewTempDir();
    const std::string growing = dir + "/growing.avi";
    const std::string later = dir + "/later.avi";
    WriteCrashCutAvi(growing, {.frames = 40, .width = 64, .height = 48});
    WriteCrashCutAvi(later, {.frames = 100, .width = 64, .height = 48});

    for (const std::int64_t frames : {40, 100}) {
        auto source = MakeFfmpegSource();
        ASSERT_TRUE(source->open(growing));
        EXPECT_EQ(source->facts().frameCount, frames);
        cv::Mat frame;
        ASSERT_TRUE(source->setPosition(frames - 3) && source->read(frame));
        EXPECT_EQ(DecodeRegion(frame, cv::Rect(0, 0, frame.cols, frame.rows)), frames - 3);
        // The same file, written on.
        fs::copy_file(later, growing, fs::copy_options::overwrite_existing);
    }
}

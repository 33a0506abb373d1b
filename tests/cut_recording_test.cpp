// Recordings cut by a crash (an AVI without its index, with no frame counts in its
// header) read in full: the tools count every frame ffmpeg decodes and show the right
// ones, whether the file comes from a killed writer or a killed program.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "child_process.h"
#include "compositor/snapshot_plan.h"
#include "compositor/table_layout.h"
#include "compositor/video_source.h"
#include "frame_video.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::testing;
namespace fs = std::filesystem;

namespace {

// What ffmpeg itself decodes from a video: every frame, full size.
std::vector<cv::Mat> DecodedByFfmpeg(const std::string& path) {
    cv::VideoCapture probe(path, cv::CAP_FFMPEG);
    const int width = static_cast<int>(probe.get(cv::CAP_PROP_FRAME_WIDTH));
    const int height = static_cast<int>(probe.get(cv::CAP_PROP_FRAME_HEIGHT));
    std::vector<cv::Mat> frames;
    if (width <= 0 || height <= 0) return frames;
    const ProcessResult r =
        RunProcess({"ffmpeg", "-v", "quiet", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3;
    for (std::size_t at = 0; at + frameBytes <= r.out.size(); at += frameBytes)
        frames.push_back(cv::Mat(height, width, CV_8UC3, const_cast<char*>(r.out.data() + at)).clone());
    return frames;
}

double Difference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat sized;
    cv::resize(b, sized, a.size(), 0, 0, cv::INTER_AREA);
    const cv::Scalar d = cv::mean(cv::abs(a - sized) + cv::abs(sized - a));
    return (d[0] + d[1] + d[2]) / 3;
}

// Whether `picture` shows frame `t` of what ffmpeg decodes: it must look like that
// frame at least as much as like any other. A recorder's lossy MPEG-4 moves colours
// by several levels, so the frames are told apart by their look (the noise band
// differs in every frame), not by the colour code alone; frames a recorder wrote
// twice look alike and either one will do.
::testing::AssertionResult Shows(const cv::Mat& picture, const std::vector<cv::Mat>& decoded, std::size_t t) {
    if (picture.empty()) return ::testing::AssertionFailure() << "nothing shown where frame " << t << " belongs";
    const double own = Difference(picture, decoded.at(t));
    std::size_t closest = t;
    double best = own;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const double d = Difference(picture, decoded[i]);
        if (d < best) best = d, closest = i;
    }
    if (own <= best + 0.5) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "frame " << t << " expected (difference " << own << "), frame "
                                         << closest << " shown (difference " << best << ")";
}

// Frame-coded video whose top quarter is noise that changes every frame, so that a
// recording of it fills the writer's buffers within a second.
void WriteNoisyCodedVideo(const std::string& path, int frames, int width, int height) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), 25,
                           cv::Size(width, height));
    ASSERT_TRUE(writer.isOpened()) << path;
    cv::RNG rng(7);
    for (int i = 0; i < frames; ++i) {
        cv::Mat frame = MakeCodedFrame(i, width, height);
        cv::Mat band = frame(cv::Rect(0, 0, width, height / 4));
        rng.fill(band, cv::RNG::UNIFORM, 0, 256);
        writer.write(frame);
    }
}

// Kills `program` once the file it writes in `dir` has grown past `bytes`; returns that file.
std::string KillWhenWritten(ChildProcess& program, const std::string& dir, std::uintmax_t bytes) {
    std::string written;
    const bool grew = WaitUntil(
        [&] {
            std::error_code ec;
            for (const auto& e : fs::recursive_directory_iterator(dir, ec))
                if (e.is_regular_file() && e.file_size() >= bytes) written = e.path().string();
            return !written.empty();
        },
        std::chrono::seconds(60));
    program.signal(SIGKILL);
    EXPECT_EQ(program.wait(), 128 + SIGKILL) << "the program ended before it was killed: " << program.err();
    EXPECT_TRUE(grew) << program.out() << program.err();
    return written;
}

// The video as the tools see it must hold every frame ffmpeg decodes from it (less a
// last frame cut short), at the right places: through the source after seeks, in
// MediaProbe's count and in the cells of a GridSnapper picture.
void ExpectReadInFull(const std::string& video) {
    SCOPED_TRACE(video);
    const std::vector<cv::Mat> decoded = DecodedByFfmpeg(video);
    ASSERT_GE(decoded.size(), 10u);
    auto source = MakeVideoSource();
    ASSERT_TRUE(source->open(video));
    const SourceFacts facts = source->facts();
    const auto count = static_cast<std::size_t>(facts.frameCount);
    EXPECT_TRUE(count == decoded.size() || count + 1 == decoded.size())
        << count << " frames counted, ffmpeg decodes " << decoded.size();
    ASSERT_GE(count, 10u);
    for (const std::size_t t : {count - 1, std::size_t{0}, count / 2, count / 3, std::size_t{1}, 2 * count / 3,
                                count - 2, count}) {
        cv::Mat frame;
        source->setPosition(static_cast<double>(t));
        source->read(frame);
        if (t < count) EXPECT_TRUE(Shows(frame, decoded, t));
        else EXPECT_TRUE(frame.empty()) << "a frame read past the end";
    }

    const std::string dir = NewTempDir();
    const std::string answer = dir + "/MediaProbe.tmp";
    const ProcessResult probed = RunProcess({ProgramPath("MediaProbe"), video, answer});
    ASSERT_EQ(probed.exitCode, 0) << probed.err;
    long frames = -1;
    const std::string text = ReadFile(answer);
    const auto at = text.find("frames ");
    if (at != std::string::npos) frames = std::stol(text.substr(at + 7));
    EXPECT_EQ(frames, static_cast<long>(count)) << text;

    const std::string picture = dir + "/cells.png";
    const ProcessResult snapped =
        RunProcess({ProgramPath("GridSnapper"), "cols=3", "rows=3", "width=480", video, picture});
    ASSERT_EQ(snapped.exitCode, 0) << snapped.err;
    const cv::Mat image = cv::imread(picture);
    ASSERT_FALSE(image.empty());
    TableParams table;
    table.COLS = 3;
    table.ROWS = 3;
    table.WIDTH = image.cols;
    table.HEIGHT = image.rows;
    const TableLayout layout = ComputeLayout(table);
    const SnapshotPlan plan = PlanSnapshot(facts.fps, facts.frameCount, 0, 0, 3, 3);
    for (int k = 0; k < layout.cellCount(); ++k) {
        const CellRect r = layout.cell(k);
        EXPECT_TRUE(Shows(image(cv::Rect(r.x, r.y, r.w, r.h)), decoded, plan.cellFrames[k])) << "cell " << k;
    }
}

}  // namespace

TEST(CutRecordingTest, WriterStoppedWithoutClosing) {
    const std::string dir = NewTempDir();
    const std::string killed = dir + "/killed.avi";
    WriteCrashCutAvi(killed, {.frames = 150, .width = 64, .height = 48});
    ExpectReadInFull(killed);
    // Killed in the middle of writing its last frame.
    const std::string cutShort = dir + "/cut short.avi";
    fs::copy_file(killed, cutShort);
    fs::resize_file(cutShort, fs::file_size(cutShort) - 3);
    ExpectReadInFull(cutShort);
}

TEST(CutRecordingTest, GridRendererKilledWhileRendering) {
    const std::string dir = NewTempDir();
    const std::string source = dir + "/coded.avi";
    WriteNoisyCodedVideo(source, 1500, 160, 120);
    const std::string out = dir + "/out";
    fs::create_directory(out);
    // One cell: frame n of the table is frame n of the source.
    ChildProcess renderer({ProgramPath("GridRenderer"), "cols=1", "rows=1", "width=640", "height=480", source,
                           out + "/table.avi"});
    const std::string written = KillWhenWritten(renderer, out, 2'000'000);
    ASSERT_FALSE(written.empty());
    const std::string table = dir + "/table.avi";
    fs::copy_file(written, table);
    ExpectReadInFull(table);
}

TEST(CutRecordingTest, CamRecorderKilledWhileRecording) {
    const std::string dir = NewTempDir();
    const std::string source = dir + "/cam.avi";
    WriteNoisyCodedVideo(source, 1000, 160, 120);
    ChildProcess recorder({ProgramPath("CamRecorder"), "camera=8", "source=" + source, "save",
                           "archiv=" + dir + "/rec"});
    // Several seconds of recording.
    const std::string archive = KillWhenWritten(recorder, dir + "/rec", 1'000'000);
    ASSERT_FALSE(archive.empty());
    ExpectReadInFull(archive);
}

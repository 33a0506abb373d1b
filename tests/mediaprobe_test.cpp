/*
 * Runs the MediaProbe program on generated videos and checks the answer it writes: one line of
 * five label and value pairs giving width, height, fps, frame count and codec. Scan reads that
 * line back with sscanf, and the first test compares the values with the facts a VideoSource
 * reports for the same file. The other tests cover videos that do not open, answer paths that
 * cannot be written, and answer paths that are standard output, a device or a symbolic link. Probe
 * starts the program with the video path and the answer path as its two arguments.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/text.h"
#include "compositor/video_source.h"
#include "frame_video.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::testing;
namespace fs = std::filesystem;

namespace {

// The answer read back the way the desktop program scans it.
struct Scanned {
    int items = 0;
    int width = 0, height = 0;
    double fps = 0;
    long frames = 0;
    std::string codec;
};

// sscanf returns how many fields it converted, so items is 10 only when all five pairs parse. The
// labels go into l1 to l5 and are ignored, and each %63s leaves room in its 64-byte buffer. codec
// starts empty, so a short answer leaves s.codec empty.
Scanned Scan(const std::string& text) {
    char l1[64], l2[64], l3[64], l4[64], l5[64], codec[64] = "";
    Scanned s;
    s.items = std::sscanf(text.c_str(), "%63s %d %63s %d %63s %lf %63s %li %63s %63s", l1, &s.width, l2,
                          &s.height, l3, &s.fps, l4, &s.frames, l5, codec);
    s.codec = codec;
    return s;
}

ProcessResult Probe(const std::string& video, const std::string& answer) {
    return RunProcess({ProgramPath("MediaProbe"), video, answer});
}

}  // namespace

TEST(MediaProbe, AnswersTenWordsThatAgreeWithTheTableTools) {
    const std::string dir = NewTempDir();
    // The space in the name means the path has to reach the program as a single argument.
    const std::string lossless = dir + "/coded clip.mkv";
    WriteCodedVideo(lossless, {.frames = 120, .width = 64, .height = 48});
    const std::string h264 = dir + "/coded.mp4";
    TranscodeToH264(lossless, h264);
    const std::string ntsc = dir + "/ntsc.mkv";
    // 30000/1001 is about 29.97 fps, not a whole number, so this case has no expected text and is
    // checked only against the source's own facts.
    WriteCodedVideo(ntsc, {.frames = 30, .width = 32, .height = 16, .fps = 30000.0 / 1001.0});

    const struct { std::string video; std::string expected; } cases[] = {
        {lossless, "width 64 height 48 fps 25 frames 120 codec FFV1\n"},
        {h264, "width 64 height 48 fps 25 frames 120 codec H264\n"},
        {ntsc, ""},  // checked against the source's own facts below
    };
    for (const auto& c : cases) {
        const std::string answer = dir + "/MediaProbe.tmp";
        // Removing the answer first keeps a file left by the previous case from passing for this
        // one.
        fs::remove(answer);
        const ProcessResult r = Probe(c.video, answer);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string text = ReadFile(answer);
        if (!c.expected.empty()) {
            EXPECT_EQ(text, c.expected);
        }

        auto source = MakeVideoSource();
        ASSERT_TRUE(source->open(c.video));
        const SourceFacts facts = source->facts();
        const Scanned s = Scan(text);
        EXPECT_EQ(s.items, 10) << text;
        EXPECT_EQ(s.width, facts.width) << c.video;
        EXPECT_EQ(s.height, facts.height) << c.video;
        // Both rates go through FormatDecimal, so the fps parsed from text and the source's fps
        // are compared in the same printed form.
        EXPECT_EQ(FormatDecimal(s.fps), FormatDecimal(facts.fps)) << c.video;
        EXPECT_EQ(s.frames, facts.frameCount) << c.video;
        EXPECT_FALSE(s.codec.empty()) << c.video;
        // Nothing but the answer is left beside it.
        int files = 0;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind("MediaProbe.tmp", 0) == 0) ++files;
        EXPECT_EQ(files, 1);
    }
}

TEST(MediaProbe, NoAnswerForAVideoThatDoesNotOpen) {
    const std::string dir = NewTempDir();
    const std::string notVideo = dir + "/notes.txt";
    std::FILE* f = std::fopen(notVideo.c_str(), "w");
    std::fputs("not a video\n", f);
    std::fclose(f);
    // A missing file and a text file cover a video that is not there and one that does not decode.
    // Both must fail, name the video on stderr and leave no answer file.
    for (const std::string& video : {dir + "/missing.mp4", notVideo}) {
        const std::string answer = dir + "/MediaProbe.tmp";
        const ProcessResult r = Probe(video, answer);
        EXPECT_NE(r.exitCode, 0) << video;
        EXPECT_NE(r.err.find(video), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(answer)) << video;
    }
}

TEST(MediaProbe, UnwritableAnswerIsAFailure) {
    const std::string dir = NewTempDir();
    const std::string video = dir + "/v.mkv";
    WriteCodedVideo(video, {.frames = 5});
    const ProcessResult r = Probe(video, dir + "/no/such/folder/MediaProbe.tmp");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("answer file"), std::string::npos) << r.err;
    // An empty answer path must fail as well.
    EXPECT_NE(Probe(video, "").exitCode, 0);
}

// "-" is standard output; a name that is not a regular file (a device, a link) is
// written through and stays what it was; a regular file is replaced whole.
TEST(MediaProbe, AnswerGoesWhereItsPathLeads) {
    const std::string dir = NewTempDir();
    const std::string video = dir + "/v.mkv";
    WriteCodedVideo(video, {.frames = 5, .width = 32, .height = 16});
    const std::string expected = "width 32 height 16 fps 25 frames 5 codec FFV1\n";

    const ProcessResult dash = Probe(video, "-");
    EXPECT_EQ(dash.exitCode, 0) << dash.err;
    EXPECT_EQ(dash.out, expected);
    // The dash means standard output, so no file named "-" may appear in the working directory.
    EXPECT_FALSE(fs::exists("-"));

    const ProcessResult device = Probe(video, "/dev/stdout");
    EXPECT_EQ(device.exitCode, 0) << device.err;
    EXPECT_EQ(device.out, expected);

    const std::string target = dir + "/kept elsewhere.txt";
    {
        std::FILE* f = std::fopen(target.c_str(), "w");
        // The old text is longer than the answer, so the check on the target's contents passes
        // only if the file is cut to the new length, not overwritten in place.
        std::fputs("an older and much longer text than the answer, which must not outlast it\n", f);
        std::fclose(f);
    }
    const std::string link = dir + "/answer link";
    fs::create_symlink(target, link);
    const ProcessResult linked = Probe(video, link);
    EXPECT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(link)) << "the link is written through, not replaced";
    EXPECT_EQ(ReadFile(target), expected);
}

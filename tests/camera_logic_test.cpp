// The camera programs' logic without a camera, a window or a process.

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include "camera/archive.h"
#include "camera/archive_file.h"
#include "camera/camera_options.h"
#include "camera/camera_wall.h"
#include "camera/frame_ops.h"
#include "camera/local_clock.h"
#include "camera/retention.h"
#include "camera/snapshot_table.h"
#include "frame_video.h"
#include "process.h"

using namespace quiltor::camera;
using namespace quiltor::testing;
namespace fs = std::filesystem;

// An empty word list gives no options and an empty refusal, which leaves the caller to print the
// usage. Any single word, even an unknown one, is enough to get options.
TEST(CameraOptionsTest, UsageOnlyWithoutArguments) {
    EXPECT_FALSE(ParseRecorderOptions({}).options);
    EXPECT_FALSE(ParseWallOptions({}).options);
    EXPECT_EQ(ParseRecorderOptions({}).refusal, "");
    EXPECT_TRUE(ParseRecorderOptions({"nothing"}).options);
    // The programs by the names they are installed under.
    EXPECT_STREQ(RecorderUsage(),
                 "Usage: \nCamRecorder detect\nCamRecorder camera=id [show] [save] [table] [show_table] [period=1.0]\n"
                 "   [cols=] [rows=] [width=] [height=] [hmirror] [vmirror] [rotate=]\n"
                 "   [border=] [border_color=] [archiv=] [fps=25] [keep_archive_hours=0]\n"
                 "   [label_size=1.0] [label_x=30] [label_y=30] [label_color=ffffff]\n");
    EXPECT_STREQ(WallUsage(),
                 "Usage: \nCamWall show save [cols=] [rows=] [width=] [height=]\n"
                 "   [border=] [border_color=] [archiv=] [fps=25]\n"
                 "   [label_size=1.0] [label_x=30] [label_y=30] [label_color=ffffff]\n");
}

TEST(CameraOptionsTest, RecorderWords) {
    // With only camera=2 every other field keeps its default: a 5 by 5 table, a width of -1 so the
    // table size is derived (as DeriveTableSize shows below), the "capture" folder, 25 fps and the
    // label off.
    const RecorderOptions d = *ParseRecorderOptions({"camera=2"}).options;
    EXPECT_EQ(d.camera, 2);
    EXPECT_FALSE(d.detect || d.show || d.save || d.table || d.showTable || d.label.on);
    EXPECT_EQ(d.period, 1.0);
    EXPECT_EQ(d.cols, 5);
    EXPECT_EQ(d.rows, 5);
    EXPECT_EQ(d.width, -1);
    EXPECT_EQ(d.archive, "capture");
    EXPECT_EQ(d.fps, 25);
    EXPECT_EQ(d.label.size, 0.5);
    EXPECT_EQ(d.label.color, 0xffffffu);

    // Words are matched whole, so "shows" and "hmirrors" set nothing. A numeric value is read from
    // its leading number ("camera=1x" gives 1, "cols=7abc" gives 7), and a later word replaces an
    // earlier one ("cols=3" then 7).
    const RecorderOptions o = *ParseRecorderOptions(
        {"camera=1x", "shows", "save", "table", "show_table", "hmirrors", "rotate=900", "cols=3", "cols=7abc",
         "keep_archive_hours=2.9", "border_color=ff0000", "label_color=00ff00", "archiv=a b/",
         "source=rtsp://cam/1", "fps=12.5", "detect"}).options;
    EXPECT_EQ(o.camera, 1);
    EXPECT_FALSE(o.show);  // "show" must be the whole word
    EXPECT_TRUE(o.save && o.table && o.showTable && o.hmirror && !o.vmirror);
    EXPECT_FALSE(o.detect);  // only as the first word
    EXPECT_EQ(o.rotate, 90);
    EXPECT_EQ(o.cols, 7);
    EXPECT_EQ(o.period, 1.0);
    // keep_archive_hours is kept as a whole number: 2.9 gives 2.
    EXPECT_EQ(o.keepArchiveHours, 2);
    EXPECT_EQ(o.borderColor, 0xff0000u);
    EXPECT_TRUE(o.label.on);
    EXPECT_EQ(o.label.color, 0x00ff00u);
    // The folder value is kept as typed, with its space and trailing slash.
    EXPECT_EQ(o.archive, "a b/");
    EXPECT_EQ(o.source, "rtsp://cam/1");
    EXPECT_EQ(o.fps, 12.5);

    EXPECT_TRUE(ParseRecorderOptions({"detect"}).options->detect);
    EXPECT_EQ(ParseRecorderOptions({"period=0.25"}).options->period, 0.25);
    // A rotation other than 0, 90, 180 or 270 is passed over, so the valid one stands wherever it
    // is. Among valid words the last wins, even when it is 0.
    EXPECT_EQ(ParseRecorderOptions({"rotate=45", "rotate=270"}).options->rotate, 270);
    EXPECT_EQ(ParseRecorderOptions({"rotate=270", "rotate=0"}).options->rotate, 0);
    // border_color=0x12 is still read as a number and, coming last, replaces ff.
    EXPECT_EQ(ParseRecorderOptions({"border_color=ff", "border_color=0x12"}).options->borderColor, 0x12u);
    // Any one of the label words turns the label on by itself.
    for (const char* word : {"label_size=1", "label_x=3", "label_y=3", "label_color=ff"})
        EXPECT_TRUE(ParseRecorderOptions({word}).options->label.on) << word;
}

// Mistyped words change nothing, as before, but each is named on standard error.
TEST(CameraOptionsTest, IgnoredWordsAreNamedOneLineEach) {
    // Each passed-over word gives its own line with the program name and the reason, in the order
    // typed. The words around them still take effect, so show is set while --save sets nothing.
    const auto recorder = ParseRecorderOptions({"camera=1", "colz=4", "--save", "show", "detect", "rotate=45"});
    ASSERT_TRUE(recorder.options);
    EXPECT_EQ(recorder.ignored,
              "CamRecorder: ignored word colz=4 (not an option)\n"
              "CamRecorder: ignored word --save (not an option)\n"
              "CamRecorder: ignored word detect (detect must be the first word)\n"
              "CamRecorder: ignored word rotate=45 (rotate= takes 0, 90, 180 or 270)\n");
    EXPECT_FALSE(recorder.options->save || recorder.options->detect);
    EXPECT_TRUE(recorder.options->show);
    // detect as the first word is taken, so nothing is named.
    EXPECT_EQ(ParseRecorderOptions({"detect"}).ignored, "");

    // The wall parser names the recorder-only words as not options and still takes cols=2 after
    // them.
    const auto wall = ParseWallOptions({"show", "camera=1", "table", "hmirror", "cols=2"});
    ASSERT_TRUE(wall.options);
    EXPECT_EQ(wall.ignored,
              "CamWall: ignored word camera=1 (not an option)\n"
              "CamWall: ignored word table (not an option)\n"
              "CamWall: ignored word hmirror (not an option)\n");
    EXPECT_EQ(wall.options->cols, 2);
}

// A numeric word whose value starts with no number is refused with what was typed.
TEST(CameraOptionsTest, NumericWordsWithoutANumberAreRefused) {
    // A value that does not begin with a number, including an empty one, refuses the whole line
    // even with valid words on either side. The result is no options and one line naming the word
    // as typed.
    for (const char* word : {"camera=abc", "period=abc", "cols=x", "rows=", "width=w", "height=h", "border=b",
                             "border_color=zz", "fps=fast", "keep_archive_hours=all", "label_size=big",
                             "label_x=left", "label_y=top", "label_color=white"}) {
        const auto recorder = ParseRecorderOptions({"camera=1", word, "save"});
        EXPECT_FALSE(recorder.options) << word;
        EXPECT_EQ(recorder.refusal, std::string("CamRecorder: ") + word + " is not a number\n");
    }
    // The wall parser refuses the same way under its own name; "-" alone is not a number.
    for (const char* word : {"cols=x", "fps=", "label_color=white", "border_color=-"}) {
        const auto wall = ParseWallOptions({"show", word});
        EXPECT_FALSE(wall.options) << word;
        EXPECT_EQ(wall.refusal, std::string("CamWall: ") + word + " is not a number\n");
    }
}

TEST(CameraOptionsTest, WallWords) {
    // Any word gives the wall's defaults: a 10 by 10 grid on a 1280 by 720 picture, with no
    // window, no archive and no label.
    const WallOptions d = *ParseWallOptions({"x"}).options;
    EXPECT_EQ(d.cols, 10);
    EXPECT_EQ(d.rows, 10);
    EXPECT_EQ(d.width, 1280);
    EXPECT_EQ(d.height, 720);
    EXPECT_FALSE(d.show || d.save || d.label.on);
    // "table" is not a wall word and is passed over; label_y alone turns the label on.
    const WallOptions o = *ParseWallOptions({"show", "save", "cols=2", "rows=3", "width=640", "height=360",
                                             "border=4", "border_color=0000ff", "label_y=50", "table"})
                               .options;
    EXPECT_TRUE(o.show && o.save && o.label.on);
    EXPECT_EQ(o.cols, 2);
    EXPECT_EQ(o.rows, 3);
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 360);
    EXPECT_EQ(o.border, 4);
    EXPECT_EQ(o.borderColor, 0x0000ffu);
    EXPECT_EQ(o.label.y, 50);
}

// --help lists every word each parser takes, after the usage line a wrong call prints,
// and says which colour layout the camera programs take.
TEST(CameraOptionsTest, HelpListsEveryWordTheParserTakes) {
    // Each program's help, usage and accepted words, so that one loop checks both parsers.
    const struct {
        std::string name, help, usage;
        std::vector<std::string_view> words;
    } programs[] = {
        {"CamRecorder", RecorderHelp(), RecorderUsage(), RecorderOptionWords()},
        {"CamWall", WallHelp(), WallUsage(), WallOptionWords()},
    };
    for (const auto& p : programs) {
        // rfind from position 0 can only match at the start, so this checks that the help begins
        // with the usage.
        EXPECT_EQ(p.help.rfind(p.usage, 0), 0u) << p.name << ":\n" << p.help;
        // Requiring more than ten words keeps an empty or cut-down word list from passing the loop
        // below by having nothing to check.
        EXPECT_GT(p.words.size(), 10u) << p.name;
        for (std::string_view word : p.words)
            EXPECT_NE(p.help.find(word), std::string::npos) << p.name << " lacks " << word << ":\n" << p.help;
        // Beside the words, the help must explain the colour forms, the Escape key and the fps
        // default.
        for (const char* part : {"Words:", "border_color=RRGGBB", "00BBGGRR", "Escape", "default: 25"})
            EXPECT_NE(p.help.find(part), std::string::npos) << p.name << " lacks " << part << ":\n" << p.help;
        // The help must contain a line pointing to the manual page under the program's own name.
        EXPECT_NE(p.help.find("\nSee man " + p.name + ".\n"), std::string::npos) << p.help;
    }
}

// Colour words are read as RRGGBB. RgbToBorderColor swaps red and blue into the table's layout,
// and RgbScalar gives OpenCV's blue, green, red order, so 0x123456 becomes (0x56, 0x34, 0x12).
TEST(CameraOptionsTest, ColoursAreRedGreenBlue) {
    EXPECT_EQ(RgbToBorderColor(0xff0000), 0x0000ffu);  // red in the table's 0x00BBGGRR
    EXPECT_EQ(RgbScalar(0xff0000), cv::Scalar(0, 0, 255));
    EXPECT_EQ(RgbScalar(0x00ff00), cv::Scalar(0, 255, 0));
    EXPECT_EQ(RgbScalar(0x123456), cv::Scalar(0x56, 0x34, 0x12));
}

TEST(CameraOptionsTest, TablePictureSize) {
    struct Case {
        int width, height;
        double camW, camH;
        PictureSize expected;
    };
    // A given width wins and the height follows the camera's aspect: 800·480/640 = 600. A height
    // alone gives 300·640/480 = 400. Neither gives 1280 wide, so 960 or 720 high. 1000·720/1280 =
    // 562.5 is cut to 562.
    const Case cases[] = {
        {800, 100, 640, 480, {800, 600}},  // a given width wins over a given height
        {-1, 300, 640, 480, {400, 300}},
        {-1, -1, 640, 480, {1280, 960}},
        {-1, -1, 1920, 1080, {1280, 720}},
        {1000, -1, 1280, 720, {1000, 562}},  // truncated
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeriveTableSize(c.width, c.height, c.camW, c.camH), c.expected)
            << c.width << " " << c.height << " on " << c.camW << "x" << c.camH;
}

TEST(ArchiveTest, FolderAndNames) {
    // An empty value means "capture", and one trailing slash is removed, so "rec//" keeps one.
    EXPECT_EQ(ArchiveFolder(""), "capture");
    EXPECT_EQ(ArchiveFolder("rec/"), "rec");
    EXPECT_EQ(ArchiveFolder("rec//"), "rec/");
    EXPECT_EQ(ArchiveFolder("/mnt/rec"), "/mnt/rec");
    const LocalTime t{2024, 5, 1, 13, 58, 30};
    // Archive names put dashes in the time while TimeText uses colons; every field is zero-padded
    // to two digits, as 09-05-07 shows.
    EXPECT_EQ(RecorderArchivePath("capture", t, 0), "capture/2024-05-01 13-58-30 camera_0.avi");
    EXPECT_EQ(WallArchivePath("a b", {2024, 12, 31, 9, 5, 7}), "a b/2024-12-31 09-05-07 all cameras.avi");
    EXPECT_EQ(TimeText(t), "2024-05-01 13:58:30");
}

TEST(ArchiveTest, CatchUpKeepsTheNominalRate) {
    struct Case {
        double elapsedMs, fps;
        std::int64_t written, expected;
    };
    // The expected counts match ceil(elapsedMs · fps / 1000) − written, never below zero. 100 ms
    // at 25 fps gives 2.5, rounded up to 3, less 2 written is 1. 80 ms gives exactly 2, so 0. A
    // single millisecond already owes the first frame.
    const Case cases[] = {
        {0, 25, 0, 0},    {1, 25, 0, 1},       {1000, 25, 0, 25}, {1000, 25, 25, 0},
        {100, 25, 2, 1},  {80, 25, 2, 0},      {1000, 25, 30, 0},  // faster camera: nothing to write
        {60000, 25, 1499, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CatchUpWrites(c.elapsedMs, c.fps, c.written), c.expected)
            << c.elapsedMs << " ms at " << c.fps << " with " << c.written << " written";

    // A 10 fps camera recorded at fps=25 for an hour: each frame about 2.5 times.
    std::int64_t written = 0;
    // Frame k arrives at k·100 ms. After 36000 frames, one hour, the target is 3600000 · 25 / 1000
    // = 90000, so the catch-up neither drifts nor overshoots over many calls.
    for (int frame = 1; frame <= 36000; ++frame) written += CatchUpWrites(frame * 100.0, 25, written);
    EXPECT_EQ(written, 90000);
}

TEST(RetentionTest, SelectsOnlyOldAviFiles) {
    // Each entry is a name, whether it is a regular file, and its age in hours. Only a regular
    // file whose name ends in .avi with something before it qualifies.
    const std::vector<FolderEntry> entries = {
        {"old.avi", true, 30},  {"new.avi", true, 2},  {"edge.avi", true, 24},  {"old.mp4", true, 99},
        {"dir.avi", false, 99}, {"old.avi.txt", true, 99}, {".avi", true, 99},
    };
    // The limit is strict: edge.avi at exactly 24 hours is kept. Results come in the entries'
    // order.
    EXPECT_EQ(SelectExpiredArchives(entries, 24), std::vector<std::string>{"old.avi"});
    EXPECT_EQ(SelectExpiredArchives(entries, 1), (std::vector<std::string>{"old.avi", "new.avi", "edge.avi"}));
}

TEST(RetentionTest, SweepDeletesOnlyExpiredArchives) {
    const std::string dir = NewTempDir();
    const auto make = [&](const std::string& name, double hoursAgo) {
        std::ofstream(dir + "/" + name) << "x";
        // Access and modification times are both set hoursAgo in the past, so the sweep sees the
        // file as that many hours old.
        const time_t t = time(nullptr) - static_cast<time_t>(hoursAgo * 3600);
        struct utimbuf times {t, t};
        utime((dir + "/" + name).c_str(), &times);
    };
    make("2024-05-01 13-58-30 camera_0.avi", 30);
    make("2024-05-01 13-58-30 all cameras.avi", 48);
    make("fresh camera_1.avi", 1);
    make("notes.txt", 48);
    fs::create_directory(dir + "/folder.avi");

    // The sweep reports each deletion on standard output as "unlink" and the path, so the output
    // is captured.
    testing::internal::CaptureStdout();
    SweepArchiveFolder(dir, 24);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("unlink " + dir + "/2024-05-01 13-58-30 camera_0.avi\n"), std::string::npos) << out;
    EXPECT_NE(out.find("unlink " + dir + "/2024-05-01 13-58-30 all cameras.avi\n"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir + "/2024-05-01 13-58-30 camera_0.avi"));
    EXPECT_FALSE(fs::exists(dir + "/2024-05-01 13-58-30 all cameras.avi"));
    EXPECT_TRUE(fs::exists(dir + "/fresh camera_1.avi"));
    EXPECT_TRUE(fs::exists(dir + "/notes.txt"));
    // The old text file and the folder named like an archive both survive.
    EXPECT_TRUE(fs::exists(dir + "/folder.avi"));

    testing::internal::CaptureStdout();
    // A folder that cannot be read gives that single line and nothing else.
    SweepArchiveFolder(dir + "/missing", 24);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FindFirstFile error!\n");
}

// RetentionSweeper takes the folder, the hour limit and a delay before its sweep.
TEST(RetentionTest, SweeperEndsAtOnceDuringItsDelay) {
    const std::string dir = NewTempDir();
    std::ofstream(dir + "/old.avi") << "x";
    struct utimbuf times {0, 0};
    // Times of zero put the file at the epoch, older than any limit.
    utime((dir + "/old.avi").c_str(), &times);
    {
        // The sweeper is destroyed at the end of the block while still in its delay, so the
        // destructor must end the worker at once. The file is left because no sweep ran.
        RetentionSweeper sweeper(dir, 1, std::chrono::hours(1));
        sweeper.start();
    }  // must not wait an hour
    EXPECT_TRUE(fs::exists(dir + "/old.avi"));
    testing::internal::CaptureStdout();
    {
        RetentionSweeper sweeper(dir, 1, std::chrono::milliseconds(0));
        sweeper.start();
        // With no delay the sweep runs at once; the loop polls for up to ten seconds (1000 × 10
        // ms) before the destructor runs.
        for (int i = 0; i < 1000 && fs::exists(dir + "/old.avi"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unlink " + dir + "/old.avi\n");
    EXPECT_FALSE(fs::exists(dir + "/old.avi"));
}

namespace {

// The process's virtual size in kB: a finished thread that is never joined keeps its
// stack, which shows here.
long VirtualKb() {
    // The line reads like "VmSize:   123456 kB", and std::stol skips the spaces and stops at the
    // unit. The result is -1 when the line is absent.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
    return -1;
}

}  // namespace

// One sweeper is started 40 times, each time after the previous sweep has deleted its file, so
// every start must reuse or release the previous worker.
TEST(RetentionTest, ManySweepsHoldOneWorker) {
    const std::string dir = NewTempDir();
    RetentionSweeper sweeper(dir, 1, std::chrono::milliseconds(0));
    long before = 0;
    testing::internal::CaptureStdout();
    for (int hour = 0; hour < 40; ++hour) {
        const std::string old = dir + "/" + std::to_string(hour) + ".avi";
        std::ofstream(old) << "x";
        struct utimbuf times {0, 0};
        utime(old.c_str(), &times);
        sweeper.start();
        for (int i = 0; i < 1000 && fs::exists(old); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(fs::exists(old)) << "sweep " << hour;
        // The baseline is taken after the first sweep, so the first worker's stack is already
        // counted.
        if (hour == 0) before = VirtualKb();
    }
    testing::internal::GetCapturedStdout();
    // 39 threads kept until exit would hold 39 stacks of several MB.
    EXPECT_LT(VirtualKb() - before, 32 * 1024) << "kB grown over 39 sweeps";
}

// A file of the archive's name is never written over: the next free number is taken,
// and the file written is a complete XVID AVI of the frames given.
TEST(ArchiveTest, TakenNamesAreNeverWrittenOver) {
    const std::string dir = NewTempDir();
    // The plain name and "(2)" are taken by files, and "(3)" by a link to a path that does not
    // exist. The link still counts as taken, and opening must not create its target.
    const std::string path = dir + "/2024-05-01 13-58-30 camera_0.avi";
    std::ofstream(path) << "first";
    std::ofstream(dir + "/2024-05-01 13-58-30 camera_0 (2).avi") << "second";
    fs::create_symlink(dir + "/elsewhere", dir + "/2024-05-01 13-58-30 camera_0 (3).avi");

    ArchiveFile archive;
    const auto opened = archive.open(path, 25, cv::Size(64, 48));
    ASSERT_TRUE(opened);
    // The first free number after the taken ones is 4, and open returns the path it actually used.
    EXPECT_EQ(*opened, dir + "/2024-05-01 13-58-30 camera_0 (4).avi");
    for (int i = 0; i < 30; ++i) archive.write(MakeCodedFrame(i, 64, 48));
    archive.write(MakeCodedFrame(99, 32, 24));  // another size: dropped
    // close reports true only for the close that ends an open file; a second close gives false.
    EXPECT_TRUE(archive.close());
    EXPECT_FALSE(archive.close());

    const auto text = [](const std::string& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(text(path), "first");
    EXPECT_EQ(text(dir + "/2024-05-01 13-58-30 camera_0 (2).avi"), "second");
    // Writing did not follow the dangling link.
    EXPECT_FALSE(fs::exists(dir + "/elsewhere"));

    cv::VideoCapture capture(*opened);
    ASSERT_TRUE(capture.isOpened());
    // The archive is read back with OpenCV: XVID codec, the 25 fps given to open, and every frame
    // at the size opened.
    EXPECT_EQ(static_cast<int>(capture.get(cv::CAP_PROP_FOURCC)), cv::VideoWriter::fourcc('X', 'V', 'I', 'D'));
    EXPECT_DOUBLE_EQ(capture.get(cv::CAP_PROP_FPS), 25);
    cv::Mat frame;
    int frames = 0;
    while (capture.read(frame)) {
        EXPECT_EQ(frame.size(), cv::Size(64, 48));
        // The region is the middle of the frame, a quarter in from the left and half way down,
        // half as wide and a quarter as high. DecodeRegion reads there the number MakeCodedFrame
        // drew.
        EXPECT_EQ(DecodeRegion(frame, cv::Rect(16, 24, 32, 12)), frames) << "frame " << frames;
        ++frames;
    }
    // 30 frames come back, because the 32 by 24 one was not written.
    EXPECT_EQ(frames, 30);

    // A folder that does not exist gives no file at all.
    ArchiveFile missing;
    // Open fails in a missing folder and leaves the archive closed.
    EXPECT_FALSE(missing.open(dir + "/no/such.avi", 25, cv::Size(64, 48)));
    EXPECT_FALSE(missing.isOpen());
}

TEST(FrameOpsTest, RotationAndMirrorOfWholeFrames) {
    // scratch is a buffer the operations may reuse; the frame itself is changed in place.
    cv::Mat frame = MakeCodedFrame(5, 64, 48, FrameLook::Marked), scratch;
    const cv::Mat original = frame.clone();
    RotateFrame(frame, 90, scratch);
    EXPECT_EQ(frame.size(), cv::Size(48, 64));
    EXPECT_EQ(RotatedSize({640, 480}, 90), cv::Size(480, 640));
    EXPECT_EQ(RotatedSize({640, 480}, 180), cv::Size(640, 480));
    // A 90 turn followed by a 270 turn gives the original back pixel for pixel.
    RotateFrame(frame, 270, scratch);
    EXPECT_EQ(cv::norm(frame, original, cv::NORM_INF), 0);

    MirrorFrame(frame, true, false, scratch);
    EXPECT_EQ(frame.size(), original.size());
    EXPECT_EQ(frame.at<cv::Vec3b>(10, 0), cv::Vec3b(0, 0, 0));  // no source column lands on column 0
    EXPECT_EQ(frame.at<cv::Vec3b>(10, 63), original.at<cv::Vec3b>(10, 1));
}

TEST(FrameOpsTest, LabelIsDrawnAtItsBaseline) {
    cv::Mat frame(120, 320, CV_8UC3, cv::Scalar(0, 0, 0));
    LabelOptions label;
    label.on = true;
    label.x = 10;
    label.y = 40;
    label.color = 0x00ff00;
    // The label's y is its baseline, so the text sits above row 40: rows 0 to 24 and rows from 50
    // down stay black.
    DrawTimeLabel(frame, "2024-05-01 13:58:30", label);
    const cv::Mat above = frame(cv::Rect(0, 0, 320, 25)), text = frame(cv::Rect(10, 25, 200, 16)),
                  below = frame(cv::Rect(0, 50, 320, 70));
    EXPECT_EQ(cv::countNonZero(above.reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(below.reshape(1)), 0);
    std::vector<cv::Mat> channels;
    cv::split(text, channels);
    EXPECT_GT(cv::countNonZero(channels[1]), 50);  // green
    // 0x00ff00 is green in RRGGBB, so only OpenCV's middle channel is drawn in.
    EXPECT_EQ(cv::countNonZero(channels[0]) + cv::countNonZero(channels[2]), 0);
}

// Cell j shows ring slot (newest + 1 + j): the newest in the last cell.
TEST(SnapshotTableTest, NewestBottomRightAndMovingBack) {
    // The slot is (newest + 1 + cell) mod 4: 0 + 1 + 3 wraps to 0, the newest, and 0 + 1 + 0 gives
    // 1, the oldest.
    EXPECT_EQ(RingSlotForCell(3, 0, 4), 0);
    EXPECT_EQ(RingSlotForCell(0, 0, 4), 1);
    EXPECT_EQ(RingSlotForCell(0, 3, 4), 0);

    // A 2 by 2 table of 100 by 80 with a 2 pixel border in red (0xff0000, which is (0, 0, 255) in
    // BGR).
    SnapshotTable table(2, 2, 100, 80, 2, 0xff0000);
    const auto cellNumber = [&](int k) {
        const quiltor::CellRect r = table.layout().cell(k);
        return DecodeRegion(table.canvas(), cv::Rect(r.x, r.y, r.w, r.h));
    };
    const cv::Vec3b red(0, 0, 255);
    // After one frame only the last cell holds a picture; the other cells and the border show the
    // border colour.
    table.add(MakeCodedFrame(1, 64, 48));
    EXPECT_EQ(cellNumber(3), 1);
    for (int k = 0; k < 3; ++k) {
        const quiltor::CellRect r = table.layout().cell(k);
        EXPECT_EQ(table.canvas().at<cv::Vec3b>(r.y + r.h / 2, r.x + r.w / 2), red) << "cell " << k;
    }
    EXPECT_EQ(table.canvas().at<cv::Vec3b>(0, 0), red);
    // Five frames pass through four slots: frame 1 is dropped, and frames 2 to 5 lie oldest first
    // from cell 0.
    for (int n = 2; n <= 5; ++n) table.add(MakeCodedFrame(n, 64, 48));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(cellNumber(k), k + 2) << "cell " << k;
}

TEST(SnapshotTableTest, RefusesTablesTheLayoutCannotHold) {
    // Check is static, so a table is refused or accepted before any canvas is made.
    EXPECT_FALSE(SnapshotTable::Check(15, 15, 1280, 720, 0));
    EXPECT_TRUE(SnapshotTable::Check(15, 16, 1280, 720, 0));  // 240 cells
    EXPECT_TRUE(SnapshotTable::Check(101, 1, 1280, 720, 0));
    EXPECT_TRUE(SnapshotTable::Check(0, 5, 1280, 720, 0));
    EXPECT_TRUE(SnapshotTable::Check(5, 5, 4, 720, 0));  // cells below one pixel
    // The wall has no ring: only the layout's own limits apply.
    EXPECT_FALSE(CameraWall::Check(20, 20, 1280, 720, 0));
    EXPECT_TRUE(CameraWall::Check(101, 1, 1280, 720, 0));
    EXPECT_TRUE(CameraWall::Check(10, 10, 1280, 720, 70));
}

// The wall's gathering, with the test process as the recorders' slot writers.
TEST(CameraWallTest, CamerasTakeCellsInNumberOrderAndCellsKeepTheirLastPicture) {
    using quiltor::ipc::CameraFrameSlotName;
    using quiltor::ipc::FrameSlotWriter;
    // Creates the shared frame slot that a recorder of that camera number would write, at 64 by
    // 48. A failure ends the test with the message.
    const auto writer = [](int camera) {
        auto made = FrameSlotWriter::create(CameraFrameSlotName(camera), 64, 48);
        if (!made) throw std::runtime_error(made.message());
        return std::move(*made);
    };
    const auto publish = [](FrameSlotWriter& w, int number) {
        const cv::Mat f = MakeCodedFrame(number, 64, 48);
        ASSERT_TRUE(w.publish(f.cols, f.rows, f.data, f.step, ""));
    };
    // Border colour 0x0000ff is blue, which is (255, 0, 0) in the BGR pixel that isBorder
    // compares.
    CameraWall wall(2, 2, 200, 100, 2, 0x0000ff);
    const auto cell = [&](int k) {
        const quiltor::CellRect r = wall.layout().cell(k);
        return DecodeRegion(wall.canvas(), cv::Rect(r.x, r.y, r.w, r.h));
    };
    const auto isBorder = [&](int k) {
        const quiltor::CellRect r = wall.layout().cell(k);
        return wall.canvas().at<cv::Vec3b>(r.y + r.h / 2, r.x + r.w / 2) == cv::Vec3b(255, 0, 0);
    };

    wall.gather();  // no recorder: the border colour only
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(isBorder(k)) << "cell " << k;

    // Held in an optional so that camera 1's slot can be removed later with reset.
    std::optional<FrameSlotWriter> one(writer(1));
    auto four = writer(4);
    publish(*one, 11);
    publish(four, 44);
    wall.gather();
    // Running cameras fill cells in number order, not by number: camera 1 goes in cell 0 and
    // camera 4 in cell 1.
    EXPECT_EQ(cell(0), 11);
    EXPECT_EQ(cell(1), 44);
    EXPECT_TRUE(isBorder(2) && isBorder(3));

    {
        // A recorder with a slot but no picture yet takes cell 0 and leaves it as it was.
        auto silent = writer(0);
        publish(*one, 12);
        publish(four, 45);
        wall.gather();
        EXPECT_EQ(cell(0), 11);
        EXPECT_EQ(cell(1), 12);
        // Camera 0 pushes cameras 1 and 4 one cell on; cell 2 showed only the border before.
        EXPECT_EQ(cell(2), 45);
        EXPECT_TRUE(isBorder(3));
    }
    publish(*one, 13);
    publish(four, 46);
    // With camera 0's writer gone at the end of the block, cameras 1 and 4 are back in cells 0 and
    // 1.
    wall.gather();
    EXPECT_EQ(cell(0), 13);
    EXPECT_EQ(cell(1), 46);

    // Camera 1 stops: camera 4 moves up, cell 1 keeps camera 4's last picture.
    one.reset();
    publish(four, 47);
    wall.gather();
    EXPECT_EQ(cell(0), 47);
    EXPECT_EQ(cell(1), 46);
    // Cells no camera claims keep their last picture: 46 and 45 from camera 4's earlier places.
    EXPECT_EQ(cell(2), 45);

    // One cell: only the lowest-numbered running camera.
    auto two = writer(2);
    publish(two, 22);
    // Camera 2 is now the lowest-numbered running camera, with camera 4 the only other.
    CameraWall single(1, 1, 64, 48, 0, 0);
    single.gather();
    EXPECT_EQ(DecodeRegion(single.canvas(), cv::Rect(0, 0, 64, 48)), 22);
}

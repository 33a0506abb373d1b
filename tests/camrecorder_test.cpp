// CamRecorder driven by frame-coded file sources (the test machines have no camera).

#include <algorithm>
#include <signal.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include "camera_test_support.h"
#include "child_process.h"
#include "frame_video.h"
#include "ipc/frame_slot.h"
#include "process.h"
#include "scoped_env.h"

using namespace quiltor::testing;
using quiltor::ipc::SlotHeader;
namespace fs = std::filesystem;

namespace {

const std::string kRecorder = ProgramPath("CamRecorder");
const std::regex kArchiveName(R"(\d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2} camera_(\d+)\.avi)");
const std::regex kTimeText(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A source that shows the same picture all along: it compresses to almost nothing.
void WriteStillSource(const std::string& path, int frames, int width, int height) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), 25,
                           cv::Size(width, height));
    ASSERT_TRUE(writer.isOpened()) << path;
    const cv::Mat still = MakeCodedFrame(7, width, height);
    for (int i = 0; i < frames; ++i) writer.write(still);
}

// Frames counted by decoding them all, since an archive cut short has no index.
int DecodedFrames(const std::string& path) {
    const ProcessResult r = RunProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                        "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    return r.exitCode == 0 && !r.out.empty() ? std::atoi(r.out.c_str()) : -1;
}

}  // namespace

// A camera that is not there is one line of the recorder's own: the video libraries'
// lines (OpenCV's V4L2 and GStreamer backends) only when QUILTOR_FFMPEG_LOG=verbose
// asks for them. Mistyped words are named first.
TEST(CamRecorderTest, AMissingCameraSaysSoWithoutTheLibrariesLines) {
    const ProcessResult quiet = RunProcess({"env", "-u", "QUILTOR_FFMPEG_LOG", kRecorder, "camera=99", "colz=2"});
    EXPECT_EQ(quiet.exitCode, 255);  // -1
    EXPECT_EQ(quiet.out, "Camera (Id=99) not open!\n");
    EXPECT_EQ(quiet.err, "CamRecorder: ignored word colz=2 (not an option)\n");

    const ProcessResult verbose = RunProcess({"env", "QUILTOR_FFMPEG_LOG=verbose", kRecorder, "camera=99"});
    EXPECT_EQ(verbose.exitCode, 255);
    EXPECT_NE(verbose.err, "") << "the libraries' own lines, asked for";
}

// An archive folder that cannot be written is named with the cause, after the
// recorder's own line (as root too: the folders cannot exist at all).
TEST(CamRecorderTest, AnUnwritableArchiveFolderIsNamedWithTheCause) {
    const std::string dir = NewTempDir();
    WriteCameraSource(dir + "/cam.avi", 50, 25, 64, 48);
    std::FILE* file = std::fopen((dir + "/plain").c_str(), "w");
    ASSERT_TRUE(file);
    std::fclose(file);
    const struct {
        std::string folder, cause;
    } cases[] = {
        {dir + "/no/such", "the folder " + dir + "/no/such does not exist"},
        {dir + "/plain/sub", "the folder " + dir + "/plain/sub cannot be reached (Not a directory)"},
    };
    for (const auto& c : cases) {
        const ProcessResult r =
            RunProcess({kRecorder, "camera=6", "source=" + dir + "/cam.avi", "save", "archiv=" + c.folder});
        EXPECT_EQ(r.exitCode, 255) << c.folder;
        EXPECT_TRUE(Contains(r.out, "Error! Video file not opened...\n")) << r.out;
        const std::string start = "CamRecorder: cannot write " + c.folder + "/";
        EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
        EXPECT_TRUE(Contains(r.err, " camera_6.avi: " + c.cause + "\n")) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST(CamRecorderTest, UsageAndRefusals) {
    const ProcessResult usage = RunProcess({kRecorder});
    EXPECT_EQ(usage.exitCode, 0);
    EXPECT_EQ(usage.out.rfind("Usage: \nCamRecorder detect\n", 0), 0u) << usage.out;

    // A source file that is not there is named, before the capture is asked (which
    // would only say that the camera is not open, after the video library's warnings).
    const std::string none = NewTempDir() + "/none.avi";
    const ProcessResult missing = RunProcess({kRecorder, "camera=3", "source=" + none});
    EXPECT_EQ(missing.exitCode, 255);  // -1
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "CamRecorder: the source file " + none + " does not exist\n");

    const std::string source = NewTempDir() + "/cam.avi";
    WriteCameraSource(source, 3, 25, 64, 48);
    for (const char* table : {"cols=16", "cols=101", "cols=0"}) {
        const ProcessResult refused = RunProcess({kRecorder, "source=" + source, "table", "rows=15", table});
        EXPECT_NE(refused.exitCode, 0) << table;
        EXPECT_TRUE(Contains(refused.err, "refused")) << table << ": " << refused.err;
    }
}

// A 10 fps source recorded at fps=25: every source frame lands in the archive about
// 2.5 times, in order, and the file ends properly at the source's end.
TEST(CamRecorderTest, ArchiveCatchesUpToTheNominalRate) {
    struct Case {
        std::vector<std::string> words;
        cv::Size archiveSize;
    };
    const Case cases[] = {
        {{}, {64, 48}},
        {{"rotate=90"}, {48, 64}},  // turned frames go into an archive of the turned size
    };
    for (const Case& c : cases) {
        const std::string dir = NewTempDir();
        WriteCameraSource(dir + "/cam.avi", 20, 10, 64, 48);
        std::vector<std::string> argv = {kRecorder, "camera=4", "source=" + dir + "/cam.avi", "save",
                                         "archiv=" + dir + "/rec/"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        const auto begin = std::chrono::steady_clock::now();
        const ProcessResult r = RunProcess(argv);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_EQ(r.exitCode, 254) << r.out << r.err;  // -2
        EXPECT_TRUE(Contains(r.out, "Can't capture image!\nVideo closed\n")) << r.out;

        const auto names = FileNames(dir + "/rec");
        ASSERT_EQ(names.size(), 1u);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(names[0], m, kArchiveName)) << names[0];
        EXPECT_EQ(m[1], "4");

        cv::Size size;
        const std::vector<int> numbers = ArchiveFrameNumbers(dir + "/rec/" + names[0], &size);
        EXPECT_EQ(size, c.archiveSize);
        // The source takes 1.9 s from its first frame to its last at its own rate.
        EXPECT_GE(numbers.size(), 47u);
        EXPECT_LE(static_cast<double>(numbers.size()), std::ceil(seconds * 25) + 1);
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        // The archive keeps the wall clock: a recorder held up by a loaded machine reads the
        // late source frames back to back, and those that fall into one archive frame's time
        // share it, as a camera's would. Every frame is there when the run kept the source's
        // pace (the source's 2 s and the start-up).
        if (seconds < 3.0) {
            for (int n = 0; n < 20; ++n)
                EXPECT_NE(std::find(numbers.begin(), numbers.end(), n), numbers.end()) << "frame " << n;
        } else {
            EXPECT_EQ(numbers.front(), 0);
            EXPECT_EQ(numbers.back(), 19);
        }
    }
}

TEST(CamRecorderTest, PublishesFramesAndSnapshotTableAndEndsOnEscapeFromAPipe) {
    const std::string dir = NewTempDir();
    WriteCameraSource(dir + "/cam.avi", 500, 25, 160, 120);
    ChildProcess recorder({kRecorder, "camera=1", "source=" + dir + "/cam.avi", "rotate=90", "label_x=5",
                           "label_y=20", "label_color=00ff00", "table", "cols=2", "rows=2", "border=2",
                           "border_color=ff0000", "width=200", "period=0.3", "save", "archiv=" + dir + "/rec"});
    ASSERT_TRUE(recorder.started());

    // The frame slot: the turned frame, its label text and the label drawn. Slots have
    // no lock, so a read may catch a picture half written: wait for a whole one.
    SlotHeader header;
    cv::Mat frame;
    ASSERT_TRUE(WaitUntil([&] {
        frame = ReadSlotPicture("CAM_RECORDER_FRAME_1", &header);
        return frame.size() == cv::Size(120, 160) && DecodeRegion(frame, cv::Rect(0, 30, 120, 10)) >= 0 &&
               DecodeRegion(frame, cv::Rect(0, 150, 120, 10)) >= 0;
    })) << recorder.out() << recorder.err();
    EXPECT_TRUE(std::regex_match(header.timeText, kTimeText)) << header.timeText;
    const cv::Vec3b plain = frame.at<cv::Vec3b>(35, 60);
    int changed = 0;
    for (int y = 5; y < 22; ++y)
        for (int x = 5; x < 120; ++x) changed += cv::norm(frame.at<cv::Vec3b>(y, x), plain, cv::NORM_INF) > 60;
    EXPECT_GT(changed, 30) << "no label drawn";

    // The table slot: 200 x 150 from the 160 x 120 source; snapshots fill from the
    // bottom-right cell backwards, the rest stays in the red border colour.
    const cv::Vec3b red(0, 0, 255);
    const cv::Rect cells[] = {{2, 2, 97, 72}, {101, 2, 97, 72}, {2, 76, 97, 72}, {101, 76, 97, 72}};
    const auto cellNumber = [&](const cv::Mat& t, int k) { return DecodeRegion(t, cells[k]); };
    cv::Mat table;
    ASSERT_TRUE(WaitUntil([&] { return !(table = ReadSettledSlot("CAM_RECORDER_TABLE_1", &header)).empty(); }));
    EXPECT_EQ(table.size(), cv::Size(200, 150));
    EXPECT_TRUE(std::regex_match(header.timeText, kTimeText)) << header.timeText;
    const int filled = std::min<int>(header.counter, 4);
    for (int k = 0; k < 4; ++k) {
        if (k >= 4 - filled) EXPECT_GE(cellNumber(table, k), 0) << "cell " << k;
        else EXPECT_EQ(table.at<cv::Vec3b>(cells[k].y + 30, cells[k].x + 40), red) << "cell " << k;
    }
    EXPECT_EQ(table.at<cv::Vec3b>(0, 0), red);

    ASSERT_TRUE(WaitUntil([&] {
        table = ReadSettledSlot("CAM_RECORDER_TABLE_1", &header);
        return header.counter >= 5;
    }));
    for (int k = 0; k < 3; ++k)
        EXPECT_LT(cellNumber(table, k), cellNumber(table, k + 1)) << "older snapshots must sit further back";
    EXPECT_GE(cellNumber(table, 0), 0);

    recorder.send("\x1b");
    EXPECT_EQ(recorder.wait(), 0) << recorder.out() << recorder.err();
    EXPECT_TRUE(Contains(recorder.out(), "Video closed\nFinished!\n")) << recorder.out();
    EXPECT_TRUE(ReadSlotPicture("CAM_RECORDER_FRAME_1").empty());

    const auto names = FileNames(dir + "/rec");
    ASSERT_EQ(names.size(), 1u);
    cv::Size size;
    EXPECT_GT(ArchiveFrameNumbers(dir + "/rec/" + names[0], &size).size(), 10u);
    EXPECT_EQ(size, cv::Size(120, 160));
}

TEST(CamRecorderTest, SignalsFinishAPlayableArchive) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string dir = NewTempDir();
        WriteCameraSource(dir + "/cam.avi", 500, 25, 64, 48);
        ChildProcess recorder({kRecorder, "camera=2", "source=" + dir + "/cam.avi", "save", "archiv=" + dir + "/rec"});
        SlotHeader header;
        ASSERT_TRUE(WaitUntil([&] {
            ReadSlotPicture("CAM_RECORDER_FRAME_2", &header);
            return header.counter >= 10;
        })) << recorder.out() << recorder.err();
        recorder.signal(sig);
        EXPECT_EQ(recorder.wait(), 0) << "signal " << sig << ": " << recorder.out() << recorder.err();
        EXPECT_TRUE(Contains(recorder.out(), "Video closed\nFinished!\n")) << recorder.out();
        const auto names = FileNames(dir + "/rec");
        ASSERT_EQ(names.size(), 1u);
        const std::vector<int> numbers = ArchiveFrameNumbers(dir + "/rec/" + names[0]);
        EXPECT_GE(numbers.size(), 10u) << "signal " << sig;
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    }
}

TEST(CamRecorderTest, KilledRecorderLeavesNoLiveSlot) {
    const std::string dir = NewTempDir();
    WriteCameraSource(dir + "/cam.avi", 500, 25, 64, 48);
    ChildProcess recorder({kRecorder, "camera=6", "source=" + dir + "/cam.avi", "table", "period=0.1"});
    ASSERT_TRUE(WaitUntil([&] { return !ReadSlotPicture("CAM_RECORDER_TABLE_6").empty(); }))
        << recorder.out() << recorder.err();
    recorder.signal(SIGKILL);
    EXPECT_EQ(recorder.wait(), 128 + SIGKILL);
    quiltor::ipc::SlotPicture picture;
    EXPECT_EQ(quiltor::ipc::ReadFrameSlot("CAM_RECORDER_FRAME_6", picture), quiltor::ipc::SlotRead::Missing);
    EXPECT_EQ(quiltor::ipc::ReadFrameSlot("CAM_RECORDER_TABLE_6", picture), quiltor::ipc::SlotRead::Missing);
}

// The clock is moved to 6 s before a full hour: the recorder changes file at the
// first frame of the new hour, then sweeps out only ".avi" files past retention.
TEST(CamRecorderTest, HourlyChangeOfFileAndRetention) {
    const std::string dir = NewTempDir();
    WriteCameraSource(dir + "/cam.avi", 500, 25, 64, 48);
    const std::string rec = dir + "/rec";
    fs::create_directory(rec);
    const auto make = [&](const std::string& name, double hoursAgo) {
        std::ofstream(rec + "/" + name) << "x";
        const time_t t = time(nullptr) - static_cast<time_t>(hoursAgo * 3600);
        struct utimbuf times {t, t};
        utime((rec + "/" + name).c_str(), &times);
    };
    make("old camera_5.avi", 5);
    make("recent all cameras.avi", 0.1);
    make("old notes.txt", 5);

    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double startAt = std::floor(now / 3600) * 3600 + 3600 - 6;
    ChildProcess recorder({kRecorder, "camera=0", "source=" + dir + "/cam.avi", "save", "archiv=" + rec,
                           "keep_archive_hours=2"},
                          {"TZ=UTC", "QUILTOR_CLOCK_OFFSET=" + std::to_string(startAt - now)});
    ASSERT_TRUE(WaitUntil([&] { return Contains(recorder.out(), "unlink"); }, std::chrono::seconds(40)))
        << recorder.out() << recorder.err();
    // A few frames more, so the new file holds some.
    SlotHeader header;
    ReadSlotPicture("CAM_RECORDER_FRAME_0", &header);
    const auto seen = header.counter;
    ASSERT_TRUE(WaitUntil([&] {
        ReadSlotPicture("CAM_RECORDER_FRAME_0", &header);
        return header.counter >= seen + 10;
    }));
    recorder.send("\x1b");
    ASSERT_EQ(recorder.wait(), 0) << recorder.out() << recorder.err();

    std::vector<std::string> archives;
    for (const std::string& name : FileNames(rec))
        if (std::regex_match(name, kArchiveName)) archives.push_back(name);
    ASSERT_EQ(archives.size(), 2u);
    // Names sort by time: the first file is of minute 59, the second of the new hour.
    const int firstHour = std::stoi(archives[0].substr(11, 2)), secondHour = std::stoi(archives[1].substr(11, 2));
    EXPECT_EQ(archives[0].substr(14, 2), "59");
    EXPECT_EQ((firstHour + 1) % 24, secondHour);
    EXPECT_EQ(archives[1].substr(14, 2), "00");

    const std::string out = recorder.out();
    EXPECT_TRUE(Contains(out, "Video closed\nVideo opened " + rec + "/" + archives[1] + "\n")) << out;
    EXPECT_TRUE(Contains(out, "unlink " + rec + "/old camera_5.avi\n")) << out;
    EXPECT_EQ(out.find("unlink"), out.rfind("unlink")) << out;
    EXPECT_TRUE(Contains(out, "Video closed\nFinished!\n")) << out;
    EXPECT_FALSE(fs::exists(rec + "/old camera_5.avi"));
    EXPECT_TRUE(fs::exists(rec + "/recent all cameras.avi"));
    EXPECT_TRUE(fs::exists(rec + "/old notes.txt"));
    for (const std::string& name : archives) EXPECT_FALSE(ArchiveFrameNumbers(rec + "/" + name).empty()) << name;
}

// A recorder that dies loses at most its last second: its frames reach the file as
// they are written, even when a still picture compresses them to a few bytes each.
TEST(CamRecorderTest, KilledTwoSecondsInKeepsAllButTheLastSecond) {
    const std::string dir = NewTempDir();
    WriteStillSource(dir + "/still.avi", 500, 320, 240);
    ChildProcess recorder({kRecorder, "camera=5", "source=" + dir + "/still.avi", "save", "archiv=" + dir + "/rec"});
    ASSERT_TRUE(WaitUntil([&] { return Contains(recorder.out(), "Video opened "); }))
        << recorder.out() << recorder.err();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    recorder.signal(SIGKILL);
    ASSERT_EQ(recorder.wait(), 128 + SIGKILL);

    const auto names = FileNames(dir + "/rec");
    ASSERT_EQ(names.size(), 1u);
    const std::string archive = dir + "/rec/" + names[0];
    EXPECT_GE(DecodedFrames(archive), 25) << "frames of " << archive;
    const std::vector<int> numbers = ArchiveFrameNumbers(archive);
    EXPECT_GE(numbers.size(), 25u);
    for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], 7) << "frame " << i;
}

// While a recorder of a camera runs, a second one of the same number is refused before
// it opens the camera or makes anything, so two never write the same archive.
TEST(CamRecorderTest, SecondRecorderOfACameraIsRefused) {
    const std::string dir = NewTempDir();
    WriteCameraSource(dir + "/cam.avi", 500, 25, 64, 48);
    ChildProcess first({kRecorder, "camera=7", "source=" + dir + "/cam.avi", "save", "archiv=" + dir + "/first"});
    ASSERT_TRUE(WaitUntil([&] { return !ReadSlotPicture("CAM_RECORDER_FRAME_7").empty(); }))
        << first.out() << first.err();

    const ProcessResult second =
        RunProcess({kRecorder, "camera=7", "source=" + dir + "/cam.avi", "save", "archiv=" + dir + "/second"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err,
              "CamRecorder: camera 7 is already recorded by a running CamRecorder (it holds CAM_RECORDER_FRAME_7)\n");
    EXPECT_EQ(second.out, "");
    EXPECT_FALSE(fs::exists(dir + "/second"));

    // Another camera number is no conflict.
    const ProcessResult other = RunProcess({kRecorder, "camera=8", "source=" + dir + "/none.avi"});
    EXPECT_EQ(other.err, "CamRecorder: the source file " + dir + "/none.avi does not exist\n");

    // The first one went on undisturbed.
    SlotHeader header;
    ReadSlotPicture("CAM_RECORDER_FRAME_7", &header);
    const auto seen = header.counter;
    EXPECT_TRUE(WaitUntil([&] {
        ReadSlotPicture("CAM_RECORDER_FRAME_7", &header);
        return header.counter > seen + 5;
    }));
    first.send("\x1b");
    EXPECT_EQ(first.wait(), 0) << first.out() << first.err();
    EXPECT_EQ(FileNames(dir + "/first").size(), 1u);
}

// A recorder that cannot make its slots could not be seen by a second recorder of the
// same camera, and both would record: it refuses, with the shared-memory folder's
// reason, before it makes anything. Both cases hold for root too.
TEST(CamRecorderTest, ARecorderThatCannotMakeItsSlotsRefusesToRecord) {
    const std::string dir = NewTempDir();
    WriteCameraSource(dir + "/cam.avi", 50, 25, 64, 48);
    const std::string file = dir + "/file";
    std::ofstream(file) << "not a folder";
    const std::string open = dir + "/open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const struct {
        std::string ipcDir;
        std::string reason;
    } cases[] = {
        {file, "refusing the shared-memory folder " + file + ": it is not a folder"},
        {open, "refusing the shared-memory folder " + open + ": it is open to group or others (mode 0755)"},
    };
    for (const auto& c : cases) {
        ScopedEnv ipcDir("QUILTOR_IPC_DIR", c.ipcDir.c_str());
        const ProcessResult r =
            RunProcess({kRecorder, "camera=6", "source=" + dir + "/cam.avi", "save", "archiv=" + dir + "/rec"});
        EXPECT_EQ(r.exitCode, 1) << c.ipcDir;
        EXPECT_TRUE(Contains(r.err, "CamRecorder: camera 6 is not recorded: ")) << r.err;
        EXPECT_TRUE(Contains(r.err, c.reason)) << r.err;
        EXPECT_FALSE(Contains(r.out, "Video opened")) << r.out;
        EXPECT_FALSE(fs::exists(dir + "/rec")) << c.ipcDir;
    }
}

// "Video opened" names every archive by its full path, also when the folder was given
// relative to the current one.
TEST(CamRecorderTest, VideoOpenedNamesTheFullPath) {
    const std::string dir = NewTempDir();
    WriteCameraSource(dir + "/cam.avi", 3, 25, 64, 48);
    const std::string relative = fs::relative(dir + "/rec", fs::current_path()).string();
    ASSERT_NE(relative.front(), '/');
    const ProcessResult r = RunProcess({kRecorder, "camera=9", "source=" + dir + "/cam.avi", "save", "archiv=" + relative});
    const auto names = FileNames(dir + "/rec");
    ASSERT_EQ(names.size(), 1u) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "Video opened " + fs::path(dir + "/rec/" + names[0]).lexically_normal().string() + "\n"))
        << r.out;
}

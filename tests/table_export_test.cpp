/*
 * Checks the desktop's export helpers: the argument vectors for saving one table as a video or a
 * picture, the picture name rule, the shell lines and scripts of a batch, and the numbering of
 * batch result paths. The first tests compare strings only. The tests that write frame-coded
 * videos run the generated scripts for real under /bin/sh and GNU parallel. They then read each
 * result back and compare the frame number decoded in each cell with the compositor's own plans
 * (ComputeLayout, PlanSnapshot, PlanPlay, TableStepper). Those runs need the built GridSnapper and
 * GridRenderer and a parallel found on PATH.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "common/text.h"
#include "compositor/snapshot_plan.h"
#include "compositor/table_layout.h"
#include "compositor/table_stepper.h"
#include "frame_video.h"
#include "mainwindow/table_export.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::desktop;
using namespace quiltor::testing;
namespace fs = std::filesystem;

namespace {

// Joins with single blanks so a whole argument vector compares as one string. A path holding a
// blank then looks like two words, which is why the paths are also checked one by one at the end
// of the test.
std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// 4500 frames at 25 fps, all of them: 4499 / 25 gives the "end=179.96" that the single-save cases
// expect.
const ExportArea kDefaultArea{.beginFrame = 0, .endFrame = 4499, .frameCount = 4500, .fps = 25};

}  // namespace

TEST(TableExport, SingleSaveArguments) {
    // fitMode picks which sizes are passed, as the cases show: 0 both, 1 width only ("noheight"),
    // 2 height only ("nowidth"), 3 neither.
    const PlayerSettings defaults;
    PlayerSettings widthOnly;
    widthOnly.fitMode = 1;
    PlayerSettings heightOnly;
    heightOnly.fitMode = 2;
    // saveFps 0 gives "nofps" instead of a rate, frameStep 3 gives "speed=3", and borderColor 0xff
    // is printed in hex without padding as "border_color=ff".
    heightOnly.saveFps = 0;
    heightOnly.mirrorLeftRight = true;
    heightOnly.mirrorUpDown = true;
    heightOnly.rotation = 270;
    heightOnly.borderColor = 0xff;
    heightOnly.frameStep = 3;
    PlayerSettings neither;
    neither.fitMode = 3;
    neither.saveFps = 29.97;
    PlayerSettings stamped;
    stamped.timeStamp = true;

    struct Case {
        const char* what;
        PlayerSettings settings;
        ExportArea area;
        const char* video;
        const char* picture;
    };
    // Seconds are frames over the area's rate: begin 250 / 25 = 10 and end 499 / 25 = 19.96, and
    // at 29.97 fps, 99 / 29.97 = 3.3033033033033. The picture arguments are the video ones without
    // blocks, fps, FOURCC and speed.
    const Case cases[] = {
        {"defaults", defaults, kDefaultArea,
         "begin=0 end=179.96 cols=4 rows=4 blocks=1 width=1280 height=720 nohmirror novmirror rotate=0 "
         "fps=25 FOURCC=XVID speed=1 border=2 border_color=ffffff",
         "begin=0 end=179.96 cols=4 rows=4 width=1280 height=720 nohmirror novmirror rotate=0 border=2 "
         "border_color=ffffff"},
        {"fit mode 1", widthOnly, {250, 499, 9000, 25},
         "begin=10 end=19.96 cols=4 rows=4 blocks=1 width=1280 noheight nohmirror novmirror rotate=0 "
         "fps=25 FOURCC=XVID speed=1 border=2 border_color=ffffff",
         "begin=10 end=19.96 cols=4 rows=4 width=1280 noheight nohmirror novmirror rotate=0 border=2 "
         "border_color=ffffff"},
        {"fit mode 2, rate 0, mirrors", heightOnly, {0, 99, 100, 29.97},
         "begin=0 end=3.3033033033033 cols=4 rows=4 blocks=1 nowidth height=720 hmirror vmirror rotate=270 "
         "nofps FOURCC=XVID speed=3 border=2 border_color=ff",
         "begin=0 end=3.3033033033033 cols=4 rows=4 nowidth height=720 hmirror vmirror rotate=270 border=2 "
         "border_color=ff"},
        // An unknown rate cannot give seconds: the whole file ("end=0" is its last frame).
        {"no rate known", neither, {10, 20, 100, 0},
         "begin=0 end=0 cols=4 rows=4 blocks=1 nowidth noheight nohmirror novmirror rotate=0 "
         "fps=29.97 FOURCC=XVID speed=1 border=2 border_color=ffffff",
         "begin=0 end=0 cols=4 rows=4 nowidth noheight nohmirror novmirror rotate=0 border=2 "
         "border_color=ffffff"},
        // The cells' time is one more word, just before the files; without it nothing is said.
        {"time stamp", stamped, kDefaultArea,
         "begin=0 end=179.96 cols=4 rows=4 blocks=1 width=1280 height=720 nohmirror novmirror rotate=0 "
         "fps=25 FOURCC=XVID speed=1 border=2 border_color=ffffff stamp",
         "begin=0 end=179.96 cols=4 rows=4 width=1280 height=720 nohmirror novmirror rotate=0 border=2 "
         "border_color=ffffff stamp"},
    };
    for (const Case& c : cases) {
        // The argument vectors carry the paths as they are, blank and quote included, with no
        // shell quoting, unlike the batch lines below.
        const std::string tail = " /in/clip one.mp4 /out/t'able.avi";
        EXPECT_EQ(Join(SaveVideoArguments(c.settings, c.area, "/in/clip one.mp4", "/out/t'able.avi")),
                  std::string(c.video) + tail)
            << c.what;
        EXPECT_EQ(Join(SavePictureArguments(c.settings, c.area, "/in/clip one.mp4", "/out/t'able.avi")),
                  std::string(c.picture) + tail)
            << c.what;
    }
    // Paths stay single arguments, whatever they hold.
    const auto args = SaveVideoArguments(defaults, kDefaultArea, "a b\"c", "d e");
    // Input is the next-to-last argument and output the last, so a '"' or a blank neither splits
    // nor merges them.
    EXPECT_EQ(args[args.size() - 2], "a b\"c");
    EXPECT_EQ(args.back(), "d e");
}

TEST(TableExport, PictureNameRule) {
    const struct {
        const char* chosen;
        PictureFilter filter;
        const char* saved;
    } cases[] = {
        {"shot", PictureFilter::Png, "shot.png"},
        {"shot.JPG", PictureFilter::Png, "shot.JPG"},
        {"shot.tif", PictureFilter::AllFiles, "shot.tif.jpg"},
        {"shot", PictureFilter::Bmp, "shot.bmp"},
        {"shot", PictureFilter::Jpeg, "shot.jpg"},
        {"shot.jpeg", PictureFilter::Bmp, "shot.jpeg"},
        {"/a.folder/shot", PictureFilter::AllFiles, "/a.folder/shot.jpg"},
        {"shot.Png", PictureFilter::Jpeg, "shot.Png"},
    };
    // An extension the picture formats know (in any case, ".jpeg" too) is kept. Otherwise the
    // filter's extension is appended, and "All files" appends ".jpg", so "shot.tif" becomes
    // "shot.tif.jpg". A dot in a folder name is no extension.
    for (const auto& c : cases) EXPECT_EQ(PictureSaveName(c.chosen, c.filter), c.saved) << c.chosen;
}

TEST(TableExport, BatchLines) {
    PlayerSettings s;  // defaults: 4x4, 1280x720, fps 25, XVID, white border 2
    const ExportArea whole{0, 8999, 9000, 25};
    // Batch lines use whole seconds: 250 / 25 = 10, and 4499 / 25 = 179.96 is cut down to end=179.
    // An area over the whole file writes neither word.
    const ExportArea part{250, 4499, 9000, 25};
    // This area ends on frame 8999, which is 359.96 s, yet its line says end=360. Cutting down to
    // 359 would drop the last 0.96 s.
    const ExportArea toTheEnd{250, 8999, 9000, 25};
    // Program paths come shell-quoted like every path, so a folder holding a blank still names one
    // program.
    const std::string prog = "'/opt/q/GridRenderer'";
    const std::string snap = "'/opt/q/GridSnapper'";
    struct Case {
        const char* what;
        int fitMode;
        ExportArea area;
        BatchKind kind;
        const char* middle;
    };
    // Batch word order differs from the single-save arguments. The fixed words come first, then
    // width and height as the fit mode allows, then begin and end, the mirrors, the stamp and the
    // two quoted paths. Picture lines drop speed, fps, FOURCC and blocks.
    const Case cases[] = {
        {"fit 0, whole file", 0, whole, BatchKind::Video,
         " cols=4 rows=4 rotate=0 speed=1 fps=25 FOURCC=XVID blocks=1 border=2 border_color=ffffff"
         " width=1280 height=720"},
        {"fit 1, area", 1, part, BatchKind::Video,
         " cols=4 rows=4 rotate=0 speed=1 fps=25 FOURCC=XVID blocks=1 border=2 border_color=ffffff"
         " width=1280 begin=10 end=179"},
        {"fit 2", 2, whole, BatchKind::Picture,
         " cols=4 rows=4 rotate=0 border=2 border_color=ffffff height=720"},
        {"fit 3", 3, part, BatchKind::Picture,
         " cols=4 rows=4 rotate=0 border=2 border_color=ffffff begin=10 end=179"},
        // A begin alone would make the tools play 0..begin: the end reaches past the last frame.
        {"area to the end", 3, toTheEnd, BatchKind::Picture,
         " cols=4 rows=4 rotate=0 border=2 border_color=ffffff begin=10 end=360"},
    };
    for (const Case& c : cases) {
        // Only fitMode changes per case, and s keeps its defaults otherwise.
        s.fitMode = c.fitMode;
        const bool video = c.kind == BatchKind::Video;
        EXPECT_EQ(BatchLine(c.kind, s, c.area, "/opt/q", "/v/clip.mp4", video ? "/out/clip.mp4.avi" : "/out/clip.mp4.jpg"),
                  (video ? prog : snap) + c.middle + " '/v/clip.mp4' '/out/clip.mp4" +
                      (video ? ".avi'" : ".jpg'"))
            << c.what;
    }

    // Mirrors appear only when set; the step is the frame step; the folder keeps one '/'.
    s.fitMode = 3;
    s.mirrorLeftRight = true;
    s.frameStep = 4;
    s.saveFps = 0;
    s.pictureFormat = kPicturePng;
    // A folder given with a trailing slash still gives '/opt/q/GridRenderer'. saveFps 0 gives
    // "nofps" and frameStep 4 gives "speed=4".
    EXPECT_EQ(BatchLine(BatchKind::Video, s, whole, "/opt/q/", "/v/a.mkv", "/out/a.mkv.avi"),
              prog + " cols=4 rows=4 rotate=0 speed=4 nofps FOURCC=XVID blocks=1 border=2 "
                     "border_color=ffffff hmirror '/v/a.mkv' '/out/a.mkv.avi'");
    s.mirrorLeftRight = false;
    s.mirrorUpDown = true;
    EXPECT_EQ(BatchLine(BatchKind::Picture, s, whole, "/opt/q", "/v/a.mkv", "/out/a.mkv.png"),
              snap + " cols=4 rows=4 rotate=0 border=2 border_color=ffffff vmirror '/v/a.mkv' '/out/a.mkv.png'");
    s.timeStamp = true;
    // "stamp" comes after the mirror words and before the paths.
    EXPECT_EQ(BatchLine(BatchKind::Video, s, whole, "/opt/q", "/v/day", "/out/day.avi"),
              prog + " cols=4 rows=4 rotate=0 speed=4 nofps FOURCC=XVID blocks=1 border=2 "
                     "border_color=ffffff vmirror stamp '/v/day' '/out/day.avi'");
    s.timeStamp = false;

    // A hostile name and a FOURCC text from a hand-edited settings file stay words.
    s.fourcc = "X;ID";
    // The result path is built from the same hostile name, so both quoted paths are checked in one
    // line.
    const std::string line =
        BatchLine(BatchKind::Video, s, whole, "/opt/q", "/v/a'b\"$(touch x)`c d.mp4",
                  BatchResultPaths(BatchKind::Video, s, {"/v/a'b\"$(touch x)`c d.mp4"}, {}, "/o $HOME")[0]);
    // A FOURCC holding ';' is quoted as one word instead of ending the command.
    EXPECT_NE(line.find(" 'FOURCC=X;ID' "), std::string::npos) << line;
    // A single quote inside a path is written as '\'' (close, escaped quote, reopen). "$(...)",
    // backticks, '"' and "$HOME" stay literal inside single quotes.
    EXPECT_NE(line.find(" '/v/a'\\''b\"$(touch x)`c d.mp4' '/o $HOME/a'\\''b\"$(touch x)`c d.mp4.avi'"),
              std::string::npos)
        << line;
}

TEST(TableExport, BatchEntriesAndScripts) {
    const std::vector<std::string> list = {"/a.mp4", "/b.mp4", "/c.mp4"};
    // With true the whole list is taken whatever is selected. With false the selected positions
    // are taken in list order, and a repeated position counts once.
    EXPECT_EQ(BatchEntries(list, {2}, true), list);
    EXPECT_EQ(BatchEntries(list, {2, 0, 2}, false), (std::vector<std::string>{"/a.mp4", "/c.mp4"}));
    EXPECT_TRUE(BatchEntries(list, {}, false).empty());
    // No entries give an empty script, not even a header line.
    EXPECT_EQ(BatchScript(BatchKind::Picture, {}, {}, "/p", {}, list, "/o").script, "");

    // Thousands of entries give one whole line each, however long the paths.
    std::vector<std::string> many;
    // 5000 names of about 310 characters make a script of some 1.5 MB.
    for (int i = 0; i < 5000; ++i) many.push_back("/v/" + std::string(300, 'x') + std::to_string(i) + ".mp4");
    const std::string script = BatchScript(BatchKind::Video, {}, {0, 99, 100, 25}, "/p", many, many, "/o").script;
    // One '\n' per entry means no line was wrapped or split.
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 5000);
    // Searching back from size() - 2 skips the closing newline and finds the one before the last
    // line. The result is named "/o/" + file name + ".avi".
    EXPECT_EQ(script.substr(script.rfind('\n', script.size() - 2) + 1),
              BatchLine(BatchKind::Video, {}, {0, 99, 100, 25}, "/p", many.back(), "/o/" + fs::path(many.back()).filename().string() + ".avi") + "\n");
}

// Generated scripts run for real: two frame-coded videos, one with a name that would run
// commands if it were not quoted, into a result folder whose name holds a blank and a '$'.
TEST(TableExport, ScriptsRunTheToolsOnExactlyTheirFiles) {
    const std::string dir = NewTempDir();
    const std::string videos = dir + "/videos";
    const std::string results = dir + "/out $HOME dir";
    const std::string work = dir + "/work";  // where the script runs: must stay empty
    fs::create_directories(videos);
    fs::create_directories(results);
    fs::create_directories(work);
    // The second name holds both $(...) and backticks. If either ran, "pwned" or "pwned2" would
    // appear in the folder the script runs in.
    const std::vector<std::string> entries = {videos + "/plain clip.mkv",
                                              videos + "/a'b\"$(touch pwned)`touch pwned2`c d.mkv"};
    // 100 frames at the default 25 fps: four seconds of 32 x 24 frames.
    for (const auto& e : entries) WriteCodedVideo(e, {.frames = 100, .width = 32, .height = 24});

    PlayerSettings s;
    s.columns = 2;
    s.rows = 2;
    s.outputWidth = 96;
    s.outputHeight = 72;
    s.borderWidth = 0;
    s.fourcc = "MJPG";
    s.pictureFormat = kPicturePng;
    const ExportArea area{50, 99, 100, 25};  // begin=2 end=4: to the last frame
    // The programs folder comes from ProgramPath, so the scripts call the tools of this build.
    const std::string programs = fs::path(ProgramPath("GridSnapper")).parent_path().string();

    // The scripts sit one folder above work and are run by a relative path, so any file that
    // appears in work came from a name.
    const std::string pictureScript = work + "/../GridSnapper.sh";
    std::ofstream(pictureScript) << BatchScript(BatchKind::Picture, s, area, programs, entries, entries, results).script;
    std::ofstream(work + "/../GridRenderer.sh")
        << BatchScript(BatchKind::Video, s, area, programs, entries, entries, results).script;

    // The picture script runs as a plain sh script. The video script is fed to GNU parallel with
    // two jobs, one line per job.
    const ProcessResult pictures =
        RunProcess({"/bin/sh", "-c", "cd " + ShellQuote(work) + " && /bin/sh ../GridSnapper.sh"});
    ASSERT_EQ(pictures.exitCode, 0) << pictures.err;
    const ProcessResult videosRun = RunProcess(
        {"/bin/sh", "-c", "cd " + ShellQuote(work) + " && parallel --will-cite -j 2 < ../GridRenderer.sh"});
    ASSERT_EQ(videosRun.exitCode, 0) << videosRun.err;
    EXPECT_TRUE(fs::is_empty(work)) << "a name ran a command of its own";
    EXPECT_FALSE(fs::exists(dir + "/pwned"));

    // This is the same table the settings above describe, so the layout and plans match what the
    // tools computed.
    TableParams table;
    table.COLS = 2;
    table.ROWS = 2;
    table.WIDTH = 96;
    table.HEIGHT = 72;
    table.BORDER = 0;
    const TableLayout layout = ComputeLayout(table);
    // PlanSnapshot gets 25 fps, 100 frames, seconds 2 to 4 and a 2 x 2 table. endFrame 99 confirms
    // that end=4 reaches the last frame.
    const SnapshotPlan picturePlan = PlanSnapshot(25, 100, 2, 4, 2, 2);
    const PlayPlan videoPlan = PlanPlay(25, 100, 2, 4, table);
    ASSERT_EQ(picturePlan.endFrame, 99);
    for (const auto& entry : entries) {
        const std::string name = fs::path(entry).filename().string();
        // The name is the entry's name plus ".png", because pictureFormat is kPicturePng and no
        // two entries share a name.
        const cv::Mat picture = cv::imread(results + "/" + name + ".png");
        ASSERT_FALSE(picture.empty()) << name;
        for (int k = 0; k < layout.cellCount(); ++k) {
            const CellRect r = layout.cell(k);
            // Only the middle half of each cell is decoded (a quarter in from each side), so the
            // cell's edge pixels stay out of the mean colour.
            EXPECT_EQ(DecodeRegion(picture, cv::Rect(r.x + r.w / 4, r.y + r.h / 4, r.w / 2, r.h / 2)),
                      picturePlan.cellFrames[k])
                << name << " cell " << k;
        }
        cv::VideoCapture capture(results + "/" + name + ".avi", cv::CAP_FFMPEG);
        ASSERT_TRUE(capture.isOpened()) << name;
        cv::Mat first;
        ASSERT_TRUE(capture.read(first)) << name;
        // steps starts at 1 for the frame already read, so it counts every frame of the result.
        int steps = 1;
        for (cv::Mat frame; capture.read(frame);) ++steps;
        EXPECT_EQ(steps, videoPlan.steps()) << name;
        TableStepper stepper(videoPlan);
        for (int k = 0; k < layout.cellCount(); ++k) {
            const CellRect r = layout.cell(k);
            // The first output frame shows each cell at the start of its stretch.
            EXPECT_EQ(DecodeRegion(first, cv::Rect(r.x + r.w / 4, r.y + r.h / 4, r.w / 2, r.h / 2)),
                      static_cast<int>(stepper.stretchStart(k)))
                << name << " cell " << k;
        }
    }
}

// Results that would share a name, or land on a file of the list, are numbered.
TEST(TableExport, BatchResultsNeverShareANameNorReplaceAListFile) {
    const std::string dir = NewTempDir();
    // "day" is a folder entry, while "day.avi" and "day (2).avi" exist on disk and are in the list
    // too.
    fs::create_directories(dir + "/d/day");
    std::ofstream(dir + "/d/day.avi") << "a recording";
    std::ofstream(dir + "/d/day (2).avi") << "another recording";
    PlayerSettings s;
    const std::vector<std::string> list = {"/cam1/video.mp4", "/cam2/video.mp4", dir + "/d/day",
                                           dir + "/d/day.avi", dir + "/d/day (2).avi", "/cam3/video.mp4"};
    const struct {
        const char* what;
        std::vector<std::string> entries;
        std::string folder;
        std::vector<std::string> results;
    } cases[] = {
        {"two cameras' files of one name", {"/cam1/video.mp4", "/cam2/video.mp4", "/cam3/video.mp4"}, "/out",
         {"/out/video.mp4.avi", "/out/video.mp4 (2).avi", "/out/video.mp4 (3).avi"}},
        {"a folder beside its own recordings", {dir + "/d/day", dir + "/d/day.avi"}, dir + "/d",
         {dir + "/d/day (3).avi", dir + "/d/day.avi.avi"}},
        {"the same folder by another path", {dir + "/d/day"}, dir + "/d/../d/",
         {dir + "/d/../d/day (3).avi"}},
        {"one entry alone keeps its name", {"/cam2/video.mp4"}, "/out", {"/out/video.mp4.avi"}},
    };
    // The folder "day" would yield "day.avi", which is a list file, and "day (2).avi" is one too,
    // so it gets "day (3).avi". The file "day.avi" yields "day.avi.avi". "/d/../d/" still counts
    // as that folder, and the returned path keeps the given spelling without its trailing slash.
    for (const auto& c : cases)
        EXPECT_EQ(BatchResultPaths(BatchKind::Video, s, c.entries, list, c.folder), c.results) << c.what;
    // A result of another kind is numbered the same way.
    s.pictureFormat = kPicturePng;
    // Picture results are numbered in the same way, with the extension taken from pictureFormat.
    EXPECT_EQ(BatchResultPaths(BatchKind::Picture, s, {"/a/x.mp4", "/b/x.mp4"}, {}, "/o"),
              (std::vector<std::string>{"/o/x.mp4.png", "/o/x.mp4 (2).png"}));
}

// A name with a line break gets no line: GNU parallel reads one job per line, and the rest
// of the name would run as a command. The script counts what it left out.
TEST(TableExport, NamesWithALineBreakGetNoBatchLine) {
    // "\n" and "\r" both count as line breaks, so two of the four entries are left out. Written on
    // a line, the second name would run "touch INJECTED" as a job of its own.
    const std::vector<std::string> entries = {"/v/one.mp4", "/v/trip\ncd;touch INJECTED;#.mp4", "/v/cr\r.mp4",
                                              "/v/two.mp4"};
    const BatchScriptText text = BatchScript(BatchKind::Video, {}, kDefaultArea, "/p", entries, entries, "/o");
    EXPECT_EQ(text.leftOut, 2);
    // The script opens with a comment giving the count, and the kept entries follow in order, one
    // BatchLine each.
    EXPECT_EQ(text.script, "# 2 entries left out: a line break in a file or folder name would split the line\n" +
                               BatchLine(BatchKind::Video, {}, kDefaultArea, "/p", "/v/one.mp4", "/o/one.mp4.avi") +
                               "\n" +
                               BatchLine(BatchKind::Video, {}, kDefaultArea, "/p", "/v/two.mp4", "/o/two.mp4.avi") +
                               "\n");
    // A result folder with a line break leaves every entry out.
    EXPECT_EQ(BatchScript(BatchKind::Picture, {}, kDefaultArea, "/p", {"/v/one.mp4"}, {}, "/o\nx").leftOut, 1);
    // With the same entry and a plain folder, nothing is left out.
    EXPECT_EQ(BatchScript(BatchKind::Picture, {}, kDefaultArea, "/p", {"/v/one.mp4"}, {}, "/o").leftOut, 0);
    EXPECT_NE(LeftOutMessage(2).find("2 files were left out"), std::string::npos);
}

// The whole batch for real under GNU parallel: same-named files of two cameras, a day
// folder beside its own recording, and a name that tries to run a command.
TEST(TableExport, BatchRunUnderParallelWritesEveryResultOnceAndRunsNoName) {
    const std::string dir = NewTempDir();
    const std::string home = dir + "/home";  // where the hostile name's "cd" would lead
    for (const char* folder : {"/cam1", "/cam2", "/d/day", "/home"}) fs::create_directories(dir + folder);
    // After the line break, "cd" would go to $HOME and "touch" would write INJECTED there.
    const std::string hostile = dir + "/cam1/trip\ncd;touch INJECTED;#.mkv";
    const std::vector<std::string> entries = {dir + "/cam1/video.mkv", dir + "/cam2/video.mkv", dir + "/d/day",
                                              dir + "/d/day.avi", hostile};
    WriteCodedVideo(entries[0], {.frames = 100, .width = 32, .height = 24});
    WriteCodedVideo(entries[1], {.frames = 60, .width = 32, .height = 24});
    // The folder entry's video is the one file inside it, part.mkv, with 80 frames.
    WriteCodedVideo(entries[2] + "/part.mkv", {.frames = 80, .width = 32, .height = 24});
    WriteCodedVideo(entries[3], {.frames = 40, .width = 32, .height = 24});
    WriteCodedVideo(hostile, {.frames = 40, .width = 32, .height = 24});
    const auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The bytes are kept to show that no result writes over the list file day.avi.
    const std::string recording = bytesOf(entries[3]);

    PlayerSettings s;
    s.columns = 2;
    s.rows = 2;
    s.outputWidth = 64;
    s.outputHeight = 48;
    s.borderWidth = 0;
    s.fourcc = "MJPG";
    const ExportArea whole{0, 0, 0, 0};  // no rate known: every file whole
    const std::string programs = fs::path(ProgramPath("GridRenderer")).parent_path().string();
    const BatchScriptText text = BatchScript(BatchKind::Video, s, whole, programs, entries, entries, dir + "/d");
    // Only the hostile name is left out, and four results remain.
    ASSERT_EQ(text.leftOut, 1);
    std::ofstream(dir + "/GridRenderer.sh") << text.script;
    // The working folder and HOME are both home, so an injected "cd" or a bare "touch" would leave
    // INJECTED there. "../GridRenderer.sh" is the script in dir.
    const ProcessResult run = RunProcess({"/bin/sh", "-c",
                                          "cd " + ShellQuote(home) + " && HOME=" + ShellQuote(home) +
                                              " parallel --will-cite -j 4 < ../GridRenderer.sh"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(home + "/INJECTED")) << "a name ran a command of its own";
    EXPECT_EQ(bytesOf(entries[3]), recording) << "the day's recording was written over";

    TableParams table;
    table.COLS = 2;
    table.ROWS = 2;
    table.WIDTH = 64;
    table.HEIGHT = 48;
    table.BORDER = 0;
    const TableLayout layout = ComputeLayout(table);
    const struct {
        std::string result;
        int frames;
    } expected[] = {{dir + "/d/video.mkv.avi", 100}, {dir + "/d/video.mkv (2).avi", 60},
                    {dir + "/d/day (2).avi", 80}, {dir + "/d/day.avi.avi", 40}};
    for (const auto& e : expected) {
        cv::VideoCapture capture(e.result, cv::CAP_FFMPEG);
        cv::Mat first;
        ASSERT_TRUE(capture.isOpened() && capture.read(first)) << e.result;
        // Seconds 0 to 0 give the whole-file plan, as the script used no known rate. The 25 fps
        // matches the coded videos.
        TableStepper stepper(PlanPlay(25, e.frames, 0, 0, table));
        // Only cell 3, the last of the 2 x 2 table, is checked, and only in the first frame.
        const CellRect last = layout.cell(3);
        EXPECT_EQ(DecodeRegion(first, cv::Rect(last.x + last.w / 4, last.y + last.h / 4, last.w / 2, last.h / 2)),
                  static_cast<int>(stepper.stretchStart(3)))
            << e.result;
    }
}

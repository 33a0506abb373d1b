// `make run VIDEO=...` (scripts/run.sh) takes a folder as the table tools do: without a
// display a table picture of the folder as one video, with one the desktop program
// with the folder's video files in its list.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "frame_video.h"
#include "process.h"

using namespace quiltor::testing;
namespace fs = std::filesystem;

namespace {

// A build folder of its own for the script: the real GridSnapper, and a stand-in for
// the desktop program that prints the words it was started with.
struct ScriptBuild {
    std::string dir = NewTempDir();
    ScriptBuild() {
        fs::create_directories(dir + "/bin");
        fs::create_symlink(ProgramPath("GridSnapper"), dir + "/bin/GridSnapper");
        const std::string desktop = dir + "/bin/QuiltorVideoPlayer";
        std::ofstream(desktop) << "#!/bin/sh\nfor word in \"$@\"; do echo \"word: $word\"; done\n";
        fs::permissions(desktop, fs::perms::owner_all);
    }
    ProcessResult Run(const std::string& video, const std::string& display) const {
        std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QUILTOR_BUILD=" + dir};
        if (!display.empty()) argv.push_back("DISPLAY=" + display);
        argv.insert(argv.end(), {"sh", std::string(QUILTOR_SOURCE_DIR) + "/scripts/run.sh", video});
        return RunProcess(argv);
    }
};

}  // namespace

TEST(RunScript, AFolderWithoutADisplayGivesOnePictureOfTheWhole) {
    const ScriptBuild build;
    const std::string folder = NewTempDir() + "/day";
    fs::create_directories(folder);
    WriteCodedVideo(folder + "/1.mkv", {.frames = 30});
    WriteCodedVideo(folder + "/2.mkv", {.frames = 30, .first = 30});
    for (const std::string& given : {folder, folder + "/"}) {
        const ProcessResult r = build.Run(given, "");
        ASSERT_EQ(r.exitCode, 0) << given << "\n" << r.out << r.err;
        const std::string picture = build.dir + "/out/day.jpg";
        EXPECT_NE(r.out.find("Table picture: " + picture), std::string::npos) << r.out;
        EXPECT_FALSE(cv::imread(picture).empty()) << picture;
        // One video of both files: 60 frames among the cells.
        EXPECT_NE(ReadFile(picture + ".log").find("Frames: 60\n"), std::string::npos) << ReadFile(picture + ".log");
    }
}

TEST(RunScript, AFolderWithADisplayListsItsVideoFiles) {
    const ScriptBuild build;
    const std::string folder = NewTempDir() + "/camera archives";
    fs::create_directories(folder);
    for (const char* name : {"b.MKV", "a.mp4", "notes.txt", ".hidden.avi"}) std::ofstream(folder + "/" + name) << "x";
    fs::create_directories(folder + "/sub.avi");
    const ProcessResult r = build.Run(folder, ":99");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("word: " + folder + "/a.mp4\nword: " + folder + "/b.MKV\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("notes.txt"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("hidden"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("sub.avi"), std::string::npos) << r.out;

    const std::string empty = NewTempDir();
    const ProcessResult none = build.Run(empty, ":99");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("holds no video files"), std::string::npos) << none.err;
}

TEST(RunScript, AMissingPathIsNamed) {
    const ScriptBuild build;
    const ProcessResult r = build.Run(build.dir + "/nothing-here", "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no such video or folder: " + build.dir + "/nothing-here"), std::string::npos) << r.err;
}

/*
 * Installs the built programs into a temporary prefix with a blank in its name using the install
 * script, checks what appears there, and runs the installed GridSnapper on a generated video. It
 * then runs the uninstall script on the record the install left in the prefix, and compares the
 * prefix's tree with the one taken before the install. Tree lists every path with its kind, so a
 * change of kind also counts as a difference.
 */
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "compositor/snapshot_plan.h"
#include "compositor/table_layout.h"
#include "frame_video.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::testing;
namespace fs = std::filesystem;

namespace {

// Every name under `root` with its kind, sorted: what a prefix holds.
std::vector<std::string> Tree(const std::string& root) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.push_back(e.path().string() + (e.is_symlink() ? " link" : e.is_directory() ? " folder" : " file"));
    std::sort(names.begin(), names.end());
    return names;
}

// Each of these must get a link in bin and a manual page.
const char* const kPrograms[] = {"QuiltorVideoPlayer", "GridPresenter", "GridSnapper",
                                 "GridPlayer",         "GridRenderer",  "PixelPump",
                                 "MediaProbe",         "CamRecorder",   "CamWall"};
}

// An install into a prefix works from there, and the uninstall, which reads its record
// from the prefix, leaves the prefix exactly as it found it.
TEST(Install, IntoATemporaryPrefixAndOutAgain) {
    const std::string dir = NewTempDir();
    const std::string prefix = dir + "/prefix with blank";
    // What a prefix already holds: a shared folder of ours with another program's file.
    fs::create_directories(prefix + "/share/applications");
    fs::create_directories(prefix + "/bin");
    std::ofstream(prefix + "/share/applications/other.desktop") << "[Desktop Entry]\n";
    const std::vector<std::string> before = Tree(prefix);
    const ProcessResult install = RunProcess(
        {"sh", std::string(QUILTOR_SOURCE_DIR) + "/scripts/install.sh", QUILTOR_BUILD_DIR, prefix});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const std::string record = prefix + "/share/quiltor/installed-files";
    ASSERT_TRUE(fs::exists(record));

    for (const char* program : kPrograms) {
        const fs::path link = fs::path(prefix) / "bin" / program;
        EXPECT_TRUE(fs::is_symlink(link)) << link;
        // access follows the link, so its target must exist and be executable.
        EXPECT_EQ(access(link.c_str(), X_OK), 0) << link;
    }
    // Companions and the manual sit beside the programs.
    const fs::path programs = fs::canonical(fs::path(prefix) / "bin" / "GridSnapper").parent_path();
    EXPECT_TRUE(fs::exists(programs / "PixelPumpDecoder.so"));
    EXPECT_TRUE(fs::exists(programs / "QuiltorVideoPlayer.html"));
    const std::string entry = ReadFile(prefix + "/share/applications/QuiltorVideoPlayer.desktop");
    EXPECT_NE(entry.find("\nExec=QuiltorVideoPlayer %F\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=video/mp4;"), std::string::npos);
    EXPECT_TRUE(fs::exists(prefix + "/share/icons/hicolor/scalable/apps/quiltor.svg"));
    // Every program has its manual page, made from its own "--help".
    for (const char* program : kPrograms) {
        const fs::path page = fs::path(prefix) / "share/man/man1" / (std::string(program) + ".1.gz");
        EXPECT_TRUE(fs::is_regular_file(page)) << page;
        EXPECT_GT(fs::file_size(page), 0u) << page;
    }

    // A table picture made by the installed GridSnapper shows the planned frames.
    const std::string video = dir + "/coded.mkv";
    WriteCodedVideo(video, {.frames = 200, .width = 32, .height = 24});
    const std::string picture = dir + "/table.png";
    const ProcessResult snap =
        RunProcess({prefix + "/bin/GridSnapper", "cols=2", "rows=2", "width=96", video, picture});
    ASSERT_EQ(snap.exitCode, 0) << snap.err;
    const cv::Mat image = cv::imread(picture);
    ASSERT_FALSE(image.empty());
    // Border 0, matching a command that gives no border.
    const TableLayout layout = ComputeLayout(2, 2, image.cols, image.rows, 0);
    const SnapshotPlan plan = PlanSnapshot(25, 200, 0, 0, 2, 2);
    for (int k = 0; k < 4; ++k) {
        const CellRect r = layout.cell(k);
        // Only the middle half of each cell is decoded, keeping the sample away from the cell's
        // edges.
        EXPECT_EQ(DecodeRegion(image, cv::Rect(r.x + r.w / 4, r.y + r.h / 4, r.w / 2, r.h / 2)),
                  plan.cellFrames[k])
            << "cell " << k;
    }

    const ProcessResult uninstall =
        RunProcess({"sh", std::string(QUILTOR_SOURCE_DIR) + "/scripts/uninstall.sh", record});
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
    EXPECT_FALSE(fs::exists(programs));
    for (const char* program : kPrograms) {
        EXPECT_FALSE(fs::is_symlink(fs::path(prefix) / "bin" / program));
        EXPECT_FALSE(fs::exists(fs::path(prefix) / "share/man/man1" / (std::string(program) + ".1.gz")));
    }
    EXPECT_FALSE(fs::exists(prefix + "/share/applications/QuiltorVideoPlayer.desktop"));
    EXPECT_FALSE(fs::exists(record));
    // The tree must match exactly: files and folders the install added are gone, and the shared
    // folders and other.desktop remain.
    EXPECT_EQ(Tree(prefix), before);
}

#include <unistd.h>

#include <filesystem>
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
const char* const kPrograms[] = {"QuiltorVideoPlayer", "GridPresenter", "GridSnapper",
                                 "GridPlayer",         "GridRenderer",  "PixelPump",
                                 "MediaProbe",         "CamRecorder",   "CamWall"};
}

// An install into a fresh prefix works from there, and the uninstall takes it all away.
TEST(Install, IntoATemporaryPrefixAndOutAgain) {
    const std::string dir = NewTempDir();
    const std::string prefix = dir + "/prefix with blank";
    const ProcessResult install = RunProcess({"cmake", "--install", QUILTOR_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const std::string record = dir + "/installed-files.txt";
    fs::copy_file(std::string(QUILTOR_BUILD_DIR) + "/install_manifest.txt", record);

    for (const char* program : kPrograms) {
        const fs::path link = fs::path(prefix) / "bin" / program;
        EXPECT_TRUE(fs::is_symlink(link)) << link;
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

    // A table picture made by the installed GridSnapper shows the planned frames.
    const std::string video = dir + "/coded.mkv";
    WriteCodedVideo(video, {.frames = 200, .width = 32, .height = 24});
    const std::string picture = dir + "/table.png";
    const ProcessResult snap =
        RunProcess({prefix + "/bin/GridSnapper", "cols=2", "rows=2", "width=96", video, picture});
    ASSERT_EQ(snap.exitCode, 0) << snap.err;
    const cv::Mat image = cv::imread(picture);
    ASSERT_FALSE(image.empty());
    const TableLayout layout = ComputeLayout(2, 2, image.cols, image.rows, 0);
    const SnapshotPlan plan = PlanSnapshot(25, 200, 0, 0, 2, 2);
    for (int k = 0; k < 4; ++k) {
        const CellRect r = layout.cell(k);
        EXPECT_EQ(DecodeRegion(image, cv::Rect(r.x + r.w / 4, r.y + r.h / 4, r.w / 2, r.h / 2)),
                  plan.cellFrames[k])
            << "cell " << k;
    }

    const ProcessResult uninstall =
        RunProcess({"sh", std::string(QUILTOR_SOURCE_DIR) + "/scripts/uninstall.sh", record});
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
    EXPECT_FALSE(fs::exists(programs));
    for (const char* program : kPrograms) EXPECT_FALSE(fs::is_symlink(fs::path(prefix) / "bin" / program));
    EXPECT_FALSE(fs::exists(prefix + "/share/applications/QuiltorVideoPlayer.desktop"));
    EXPECT_FALSE(fs::exists(record));
}

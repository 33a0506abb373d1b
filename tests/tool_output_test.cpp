/*
 * Tests the checks made before a tool writes its output. SameFile decides whether two spellings
 * name one file across dot segments, relative paths, symbolic and hard links, and CheckToolOutput
 * turns a match with the input video into a refusal. WhyUnwritable explains from the path alone
 * why an output cannot be written, and WhyNotCreatable actually tries to create the file, leaving
 * no new file and an existing one unchanged. EarlyEndCheck collects per-cell read attempts and
 * reports the cells that fail past the end, worded by EarlyEndMessage.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/file_identity.h"
#include "compositor/tool_output.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::testing;
namespace fs = std::filesystem;

TEST(ToolOutput, SameFileWhateverTheSpelling) {
    const std::string dir = NewTempDir();
    const std::string video = dir + "/in.mp4";
    std::ofstream(video) << "video";
    fs::create_symlink(video, dir + "/link.mp4");
    fs::create_hard_link(video, dir + "/hard.mp4");
    // Same contents as in.mp4 but a separate file, so identity must not come from comparing bytes.
    std::ofstream(dir + "/other.mp4") << "video";
    fs::create_directory(dir + "/sub");
    const struct { std::string path; bool same; } cases[] = {
        {video, true},
        {dir + "/./in.mp4", true},
        {dir + "/sub/../in.mp4", true},
        {dir + "/link.mp4", true},
        {dir + "/hard.mp4", true},
        {dir + "/other.mp4", false},  // the same bytes, another file
        {dir + "/missing.mp4", false},
    };
    // A missing path compares as a different file rather than failing the call.
    for (const auto& c : cases) EXPECT_EQ(SameFile(video, c.path), c.same) << c.path;

    // A relative spelling from the current folder.
    const fs::path saved = fs::current_path();
    // Relative spellings resolve against the process's current folder, so it is switched here and
    // put back afterwards for the tests that follow.
    fs::current_path(dir);
    EXPECT_TRUE(SameFile(video, "./in.mp4"));
    EXPECT_TRUE(SameFile("in.mp4", "sub/../link.mp4"));
    fs::current_path(saved);

    // A set optional means refusal; the message quotes the output as it was spelled, not in a
    // resolved form.
    const auto why = CheckToolOutput(video, dir + "/./in.mp4", "picture");
    ASSERT_TRUE(why);
    EXPECT_EQ(*why, "the picture " + dir + "/./in.mp4 is the input video " + video + " itself; it is left untouched");
}

TEST(ToolOutput, WhyAFileCannotBeWritten) {
    const std::string dir = NewTempDir();
    std::ofstream(dir + "/plain") << "x";
    fs::create_directory(dir + "/folder");
    // Root ignores permission bits, so the locked-folder case only runs for other users.
    const bool root = geteuid() == 0;
    if (!root) {
        fs::create_directory(dir + "/locked");
        // Read and enter but no write: the folder can be listed, but no file can be made in it.
        fs::permissions(dir + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
    }
    const struct { std::string path; std::optional<std::string> why; } cases[] = {
        {dir + "/out.png", std::nullopt},
        {dir + "/plain", std::nullopt},  // replaced
        {dir + "/no/such/out.png", "cannot write " + dir + "/no/such/out.png: the folder " + dir +
                                       "/no/such does not exist"},
        {dir + "/plain/out.png", "cannot write " + dir + "/plain/out.png: " + dir + "/plain is not a folder"},
        {dir + "/folder", "cannot write " + dir + "/folder: it is a folder"},
        {"", "the output name is empty"},
    };
    for (const auto& c : cases) EXPECT_EQ(WhyUnwritable(c.path), c.why) << c.path;
    if (!root) {
        EXPECT_EQ(WhyUnwritable(dir + "/locked/out.png"),
                  "cannot write " + dir + "/locked/out.png: the folder " + dir +
                      "/locked is not writable (Permission denied)");
        // Gives back the owner's rights on the locked folder.
        fs::permissions(dir + "/locked", fs::perms::owner_all);
    }

    // Where the checks pass but no file can be made, trying says why, and leaves nothing.
    EXPECT_EQ(WhyNotCreatable(dir + "/new.png"), std::nullopt);
    // The trial creation removes the file it made.
    EXPECT_FALSE(fs::exists(dir + "/new.png"));
    EXPECT_EQ(WhyNotCreatable(dir + "/plain"), std::nullopt);
    // Trying an existing file keeps its contents.
    EXPECT_EQ(ReadFile(dir + "/plain"), "x");
    // /proc passes the path checks but refuses new files; the message ends with the system's error
    // text.
    EXPECT_EQ(WhyNotCreatable("/proc/quiltor-table.png"),
              "cannot write /proc/quiltor-table.png: No such file or directory");
}

// The expected findings follow one rule: a failure counts only if its frame is beyond the highest
// frame read anywhere, and the finding gives the number of distinct cells with such failures and
// the lowest such frame. In "damage before the end" the highest frame read is 20, so cell 0's
// failure at 0 is ignored, and cell 1's at 21 and 22 give one cell from frame 21.
TEST(EarlyEnd, OnlyFailuresAfterTheLastFrameReadCount) {
    struct Attempt {
        int cell;
        std::int64_t frame;
        bool read;
    };
    struct Case {
        const char* name;
        std::vector<Attempt> attempts;
        std::optional<EarlyEndCheck::Finding> finding;
    };
    const Case cases[] = {
        {"every frame read", {{0, 10, true}, {1, 20, true}, {2, 30, true}}, std::nullopt},
        {"a damaged frame between frames read", {{0, 10, true}, {1, 20, false}, {2, 30, true}}, std::nullopt},
        {"the last two cells past the end", {{0, 10, true}, {1, 20, true}, {2, 30, false}, {3, 40, false}},
         EarlyEndCheck::Finding{2, 30}},
        {"nothing read at all", {{0, 10, false}, {1, 20, false}}, EarlyEndCheck::Finding{2, 10}},
        // A played table: each cell reads on; cell 1 runs past the end at frame 25.
        {"a cell that reads on past the end",
         {{0, 0, true}, {1, 20, true}, {0, 1, true}, {1, 21, true}, {0, 2, true}, {1, 22, false}, {0, 3, true},
          {1, 23, false}},
         EarlyEndCheck::Finding{1, 22}},
        // Damage, then frames read again, then the end: only the end counts.
        {"damage before the end",
         {{0, 0, false}, {1, 20, true}, {0, 1, true}, {1, 21, false}, {0, 2, true}, {1, 22, false}},
         EarlyEndCheck::Finding{1, 21}},
    };
    for (const Case& c : cases) {
        // A fresh check for each case, so no attempts carry over; the cases use cell indices 0 to
        // 3.
        EarlyEndCheck check(4);
        for (const Attempt& a : c.attempts) check.record(a.cell, a.frame, a.read);
        const auto found = check.finding();
        // ASSERT ends the test before found or c.finding is dereferenced when only one of them
        // holds a value.
        ASSERT_EQ(found.has_value(), c.finding.has_value()) << c.name;
        if (!found) continue;
        EXPECT_EQ(found->cells, c.finding->cells) << c.name;
        EXPECT_EQ(found->fromFrame, c.finding->fromFrame) << c.name;
    }
    EXPECT_EQ(EarlyEndMessage("cut.mkv", 241, {2, 120}),
              "the video cut.mkv ends before the 241 frames it announces: 2 cells stay black from frame 120 on");
    // One cell switches the wording to the singular "cell stays".
    EXPECT_EQ(EarlyEndMessage("cut.mkv", 241, {1, 200}),
              "the video cut.mkv ends before the 241 frames it announces: 1 cell stays black from frame 200 on");
}

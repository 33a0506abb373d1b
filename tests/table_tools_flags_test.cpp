/*
 * Runs each table tool as a child process with each help and version flag, inside an empty working
 * folder, an empty temp folder and an empty IPC folder, and with the display variables removed. It
 * checks that each run exits with 0, writes nothing to standard error, and starts its standard
 * output with the expected text. The working folder and environment are put back before the last
 * step. That step lists what the three folders hold: Contents skips the case- folders RunProcess
 * keeps output in, so any other entry is a file a tool created.
 */
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"

using namespace quiltor::testing;
namespace fs = std::filesystem;

namespace {

// Everything under `root`, except the folders RunProcess keeps a child's output in.
std::vector<std::string> Contents(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path relative = fs::relative(entry.path(), root);
        // Only the first component of the relative path is tested, so a case- folder and
        // everything beneath it are skipped together; rfind at position 0 is a starts-with test.
        const std::string first = relative.begin()->string();
        if (first.rfind("case-", 0) == 0) continue;
        found.push_back(relative.string());
    }
    return found;
}

}  // namespace

// Asking a table tool for help or its version does nothing else: no file in the
// current folder, the temp folder or the shared-memory folder, and not even a
// display is needed.
TEST(TableToolsFlags, HelpAndVersionAnswerAndCreateNothing) {
    const fs::path work = NewTempDir();
    fs::create_directories(work / "cwd");
    fs::create_directories(work / "tmp");
    fs::create_directories(work / "ipc");
    // The old folder and variables are saved before anything is changed, so later tests in the
    // same process see them again.
    const fs::path savedDir = fs::current_path();
    const std::string savedTmp = std::getenv("TMPDIR");
    const std::string savedIpc = std::getenv("QUILTOR_IPC_DIR");
    fs::current_path(work / "cwd");
    setenv("TMPDIR", (work / "tmp").c_str(), 1);
    setenv("QUILTOR_IPC_DIR", (work / "ipc").c_str(), 1);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string savedPlatform = platform ? platform : "";
    // With no platform or display variable set, a tool that tried to open a window could not; the
    // flags must answer without one.
    for (const char* display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(display);

    for (const std::string program : {"GridPlayer", "GridSnapper", "GridRenderer"}) {
        for (const std::string flag : {"--help", "-h", "--version"}) {
            const ProcessResult r = RunProcess({ProgramPath(program), flag});
            EXPECT_EQ(r.exitCode, 0) << program << " " << flag;
            EXPECT_EQ(r.err, "") << program << " " << flag;
            // A version answer must be the whole text, such as "GridPlayer 3.0\n", while help only
            // has to begin with "Usage: GridPlayer [".
            const std::string expected = flag == "--version" ? program + " 3.0\n" : "Usage: " + program + " [";
            EXPECT_EQ(r.out.rfind(expected, 0), 0u) << program << " " << flag << ": " << r.out;
        }
    }

    fs::current_path(savedDir);
    setenv("TMPDIR", savedTmp.c_str(), 1);
    setenv("QUILTOR_IPC_DIR", savedIpc.c_str(), 1);
    // QT_QPA_PLATFORM is set back only if it held a non-empty value before.
    if (!savedPlatform.empty()) setenv("QT_QPA_PLATFORM", savedPlatform.c_str(), 1);
    for (const char* folder : {"cwd", "tmp", "ipc"})
        EXPECT_EQ(Contents(work / folder), std::vector<std::string>{}) << folder;
}

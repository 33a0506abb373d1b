// The nine programs answer --help, -h and --version and do nothing else; the windowed ones
// say what is missing when there is no display; the desktop program keeps only files.

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "frame_video.h"
#include "common/text.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::testing;
namespace fs = std::filesystem;

namespace {

const char* const kPrograms[] = {"QuiltorVideoPlayer", "GridPresenter", "GridSnapper",
                                 "GridPlayer",         "GridRenderer",  "PixelPump",
                                 "MediaProbe",         "CamRecorder",   "CamWall"};

// Folders a program could leave traces in, all fresh and empty.
struct Sandbox {
    std::string work = NewTempDir();
    std::string ipc = NewTempDir();
    std::string config = NewTempDir();
    std::string runtime = NewTempDir();

    // Runs the program inside the sandbox; `extraEnv` holds options of env(1) ("-u NAME").
    ProcessResult Run(const std::string& program, const std::vector<std::string>& args,
                      const std::string& extraEnv = "") const {
        std::vector<std::string> words = {"cd", ShellQuote(work), "&&", "exec", "env", extraEnv,
                                          "QUILTOR_IPC_DIR=" + ShellQuote(ipc),
                                          "QUILTOR_CONFIG_DIR=" + ShellQuote(config),
                                          "XDG_RUNTIME_DIR=" + ShellQuote(runtime),
                                          "TMPDIR=" + ShellQuote(runtime), ShellQuote(ProgramPath(program))};
        for (const auto& a : args) words.push_back(ShellQuote(a));
        std::string command;
        for (const auto& w : words) command.append(w).append(1, ' ');
        return RunProcess({"/bin/sh", "-c", command});
    }
    bool Untouched() const {
        for (const auto& dir : {work, ipc, config, runtime})
            if (!fs::is_empty(dir)) return false;
        return true;
    }
};

}  // namespace

TEST(ProgramFlags, HelpAndVersionDoNothingElse) {
    for (const char* program : kPrograms) {
        for (const char* flag : {"--help", "-h", "--version"}) {
            const Sandbox box;
            // No display either: the answer must come before any window or camera is asked for.
            const ProcessResult r =
                box.Run(program, {flag}, "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
            EXPECT_EQ(r.exitCode, 0) << program << " " << flag << ": " << r.err;
            if (std::string(flag) == "--version") {
                EXPECT_EQ(r.out, std::string(program) + " 3.0\n") << program;
            } else {
                EXPECT_EQ(r.out.rfind("Usage:", 0), 0u) << program << " " << flag << ": " << r.out;
                EXPECT_NE(r.out.find(program), std::string::npos) << program << ": " << r.out;
                EXPECT_EQ(r.out.find(".exe"), std::string::npos) << program << ": " << r.out;
                // What the program is for, and where to read on.
                EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), 4) << program << ": " << r.out;
                EXPECT_NE(r.out.find("Example"), std::string::npos) << program << ": " << r.out;
                EXPECT_NE(r.out.find("\nSee man " + std::string(program) + ".\n"), std::string::npos)
                    << program << ": " << r.out;
            }
            EXPECT_TRUE(box.Untouched()) << program << " " << flag << " left files behind";
        }
    }
}

TEST(ProgramFlags, WindowsWithoutADisplayAreRefusedInOneLine) {
    const struct {
        const char* program;
        std::vector<std::string> args;
    } cases[] = {
        {"QuiltorVideoPlayer", {}},
        {"GridPresenter", {}},  // started by hand: it would wait for ever
        {"CamRecorder", {"show"}},
        {"CamWall", {"show"}},
    };
    for (const auto& c : cases) {
        const Sandbox box;
        const ProcessResult r = box.Run(c.program, c.args, "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
        EXPECT_EQ(r.exitCode, 1) << c.program << ": " << r.err;
        EXPECT_EQ(r.err.rfind(std::string(c.program) + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(box.Untouched()) << c.program << " left files behind";
    }
    const Sandbox box;
    const ProcessResult presenter = box.Run("GridPresenter", {}, "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
    EXPECT_NE(presenter.err.find("QuiltorVideoPlayer starts it"), std::string::npos) << presenter.err;
}

// Words that name no file (an option typed by mistake, a missing video) never join the
// saved list; an existing file does, once.
TEST(ProgramFlags, DesktopProgramKeepsOnlyFilesFromItsCommandLine) {
    const Sandbox box;
    const std::string video = box.work + "/clip one.mkv";
    WriteCodedVideo(video, {.frames = 10});
    const std::string runtime = box.runtime;
    ChildProcess program({ProgramPath("QuiltorVideoPlayer"), "--bogus", video, box.work + "/missing.mp4",
                          box.work, video},
                         {"QUILTOR_IPC_DIR=" + box.ipc, "QUILTOR_CONFIG_DIR=" + box.config,
                          "XDG_RUNTIME_DIR=" + box.runtime, "TMPDIR=" + box.runtime, "QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(program.started());
    // The window is up once its first selection step has asked MediaProbe.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& e : fs::recursive_directory_iterator(runtime))
            if (e.path().filename().string().rfind("MediaProbe", 0) == 0) return true;
        return false;
    }));
    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(), 0) << program.err();
    const std::string list = ReadFile(box.config + "/files.list");
    EXPECT_EQ(list, video + "\r\n");
    const std::string err = program.err();
    EXPECT_NE(err.find("--bogus"), std::string::npos) << err;
    EXPECT_NE(err.find("missing.mp4"), std::string::npos) << err;
    // The line every program prints for a word it takes nothing from.
    EXPECT_NE(err.find("QuiltorVideoPlayer: ignored word --bogus (not a file, not added to the list)\n"),
              std::string::npos)
        << err;
}

// Batch script lines: for any file name (and result folder), the script holds one line
// for GNU parallel's one-job-per-line rule, and that line, read by sh, runs the tool once
// with exactly that name as one argument; a name it cannot carry gets no line at all.
// Input: the entry's path, then optionally a NUL and the result folder.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "fuzz_support.h"
#include "mainwindow/table_export.h"

using namespace quiltor;
using namespace quiltor::desktop;

extern char** environ;

namespace {

struct ShellRun {
    int status = -1;
    std::string out;
};

// `script` through /bin/sh with an empty PATH, so no program but the stand-in can run.
ShellRun RunShell(const std::string& script) {
    ShellRun run;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, fuzz::PrivateFolder().c_str());
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    const char* env[] = {"PATH=", "HOME=/nonexistent", nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv),
                                    const_cast<char**>(env));
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[4096];
        for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            run.out.append(buffer, static_cast<std::size_t>(got));
        }
        while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
        }
    }
    close(pipeFds[0]);
    return run;
}

std::vector<std::string> Words(const std::string& nulSeparated) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t end; (end = nulSeparated.find('\0', start)) != std::string::npos; start = end + 1)
        words.push_back(nulSeparated.substr(start, end - start));
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::AsText(data, size);
    const std::size_t split = input.find('\0');
    std::string entry(input.substr(0, split));
    std::string folder = split == std::string_view::npos ? "/out" : std::string(input.substr(split + 1));
    folder.erase(std::remove(folder.begin(), folder.end(), '\0'), folder.end());
    if (entry.empty()) return 0;

    PlayerSettings settings;
    const ExportArea area{.beginFrame = 0, .endFrame = 99, .frameCount = 100, .fps = 25};
    // An empty program folder names the tool "GridRenderer", which the stand-in defines.
    const BatchScriptText text = BatchScript(BatchKind::Video, settings, area, "", {entry}, {entry}, folder);
    const std::size_t lineEnds = static_cast<std::size_t>(std::count(text.script.begin(), text.script.end(), '\n'));
    FUZZ_CHECK(text.script.find('\r') == std::string::npos);
    FUZZ_CHECK(lineEnds == 1 && text.script.back() == '\n');

    const bool breaks = (entry + folder).find_first_of("\n\r") != std::string::npos;
    if (breaks) {
        FUZZ_CHECK(text.leftOut == 1);
        FUZZ_CHECK(text.script.front() == '#');
        return 0;
    }
    FUZZ_CHECK(text.leftOut == 0);
    const std::string line = text.script.substr(0, text.script.size() - 1);
    const std::string output = BatchResultPaths(BatchKind::Video, settings, {entry}, {entry}, folder).front();
    const ShellRun run =
        RunShell("GridRenderer() { printf 'run\\0'; printf '%s\\0' \"$@\"; }\n" + line + "\n");
    FUZZ_CHECK(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    const std::vector<std::string> words = Words(run.out);
    FUZZ_CHECK(!words.empty() && words.front() == "run");
    // One run: no later word is the marker unless the name itself is "run".
    FUZZ_CHECK(words.size() >= 3);
    FUZZ_CHECK(words[words.size() - 2] == entry);
    FUZZ_CHECK(words.back() == output);
    const std::vector<std::string> options(words.begin() + 1, words.end() - 2);
    for (const std::string& option : options) FUZZ_CHECK(option != "run" && option.find('=') != std::string::npos);
    return 0;
}

/*
 * Starts a program with posix_spawnp and collects what it printed once it has ended. Standard
 * input is /dev/null, and standard output and error go to two files in a fresh folder from
 * NewTempDir, which are read back only after waitpid returns. The optional callback runs between
 * the spawn and the wait.
 */
#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quiltor::testing {

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string NewTempDir() {
    // An unset or empty TMPDIR falls back to /tmp.
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/case-XXXXXX";
    // mkdtemp replaces the XXXXXX in place and creates the folder for the owner only.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temp folder");
    return pattern;
}

std::string ProgramPath(const std::string& name) { return std::string(QUILTOR_BIN_DIR) + "/" + name; }

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::function<void(int pid)>& whileRunning) {
    // Output goes to files rather than pipes, so the child can print any amount while the parent
    // only waits.
    const std::string dir = NewTempDir();
    const std::string outPath = dir + "/stdout", errPath = dir + "/stderr";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<char*> args;
    // posix_spawnp takes char* const[], and the strings of argv outlive the call. The vector ends
    // in the nullptr it requires.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    ProcessResult result;
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A spawn that fails leaves exitCode at -1, with the message in err.
    if (rc != 0) {
        result.err = "cannot start " + argv[0];
        return result;
    }
    if (whileRunning) whileRunning(pid);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    // A signal-killed process reports as a shell would: SIGKILL (9) gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

}  // namespace quiltor::testing

/*
 * Starts a program with posix_spawn, with its standard input fed from a pipe whose write end the
 * test keeps, and its standard output and error redirected to two files in a fresh temporary
 * directory, so the test can reread them at any time. Once wait reaps the child, the exit status
 * is cached in status_. While status_ is still -1, signal and the destructor act on the child, and
 * the destructor kills and reaps a child that was never waited for. WaitUntil is a separate
 * deadline poll on any predicate.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "process.h"

extern char** environ;

namespace quiltor::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    const std::string dir = NewTempDir();
    outPath_ = dir + "/stdout";
    errPath_ = dir + "/stderr";
    ::signal(SIGPIPE, SIG_IGN);  // a key sent to a program that has ended is lost, not fatal
    int in[2];
    // On failure the constructor returns with pid_ and stdinFd_ at -1, so started() is false, send
    // writes nothing and wait returns -1. O_CLOEXEC keeps the write end out of the child, so the
    // child's stdin reaches end of file once the test closes it.
    if (pipe2(in, O_CLOEXEC) != 0) return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> envText;
    // envText owns the strings, so the pointers taken into envp stay valid until posix_spawn has
    // copied them.
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> envp, args;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // posix_spawn does not search PATH, so argv[0] must name the program's file.
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's read end closed, a write after the child is gone fails with EPIPE instead
    // of blocking on a full pipe.
    close(in[0]);
    stdinFd_ = in[1];
}

ChildProcess::~ChildProcess() {
    // The child is killed and reaped only if no wait saw it end, so no zombie is left.
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (stdinFd_ >= 0) close(stdinFd_);
}

void ChildProcess::send(const std::string& bytes) {
    if (stdinFd_ >= 0 && write(stdinFd_, bytes.data(), bytes.size()) < 0) {
    }
}

void ChildProcess::signal(int sig) {
    if (pid_ > 0 && status_ < 0) kill(pid_, sig);
}

// Polls waitpid without blocking every 10 ms. A signal death becomes 128 + its number (SIGKILL
// gives 137). A timeout leaves status_ at -1, so a later call can still reap the child.
int ChildProcess::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    if (status_ >= 0) return status_;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string ChildProcess::out() const { return ReadFile(outPath_); }
std::string ChildProcess::err() const { return ReadFile(errPath_); }

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace quiltor::testing

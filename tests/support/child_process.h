#pragma once
// A program running beside the test: its standard input is a pipe the test writes
// keys into, its output goes to files the test can read while it runs.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quiltor::testing {

class ChildProcess {
public:
    // `env` entries ("NAME=value") are added to the test's environment.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~ChildProcess();  // kills a program still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    void send(const std::string& bytes);
    void signal(int sig);
    // The exit status, or 128 + signal; -1 when it did not end in time.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int status_ = -1;
    std::string outPath_, errPath_;
};

// Polls `done` every 20 ms until it holds or `limit` passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace quiltor::testing

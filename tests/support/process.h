#pragma once
// Runs a program and collects what it printed, for tests of the console programs.

#include <functional>
#include <string>
#include <vector>

namespace quiltor::testing {

struct ProcessResult {
    int exitCode = -1;  // the exit status, or 128 + signal
    std::string out;
    std::string err;
};

// argv[0] is looked up in PATH when it has no slash. Standard input is empty.
// `whileRunning`, when given, is called with the process id before it is waited for
// (to signal the process, for example).
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::function<void(int pid)>& whileRunning = {});

// Path of one of the built programs.
std::string ProgramPath(const std::string& name);

// A fresh folder for the running test, removed with the test process's temp root.
std::string NewTempDir();

std::string ReadFile(const std::string& path);

}  // namespace quiltor::testing

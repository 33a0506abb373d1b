#pragma once
// Removal of the files a process created when SIGINT, SIGTERM or SIGHUP ends it.

#include <string>

namespace quiltor::ipc {

// Registers `path` for removal on those signals; returns a slot for
// UnregisterExitRemoval, or -1 when the table is full (the file is then only removed
// on an orderly end).
int RegisterExitRemoval(const std::string& path);
void UnregisterExitRemoval(int slot);

}  // namespace quiltor::ipc

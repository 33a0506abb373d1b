#pragma once
// The per-user folder that holds every named block and marker of the system.

#include <string>

#include "ipc/ipc_result.h"

namespace quiltor::ipc {

// QUILTOR_IPC_DIR when set and not empty; else $XDG_RUNTIME_DIR/quiltor when
// XDG_RUNTIME_DIR is set and not empty; else /dev/shm/quiltor-<uid>. Not checked.
std::string IpcDirPath();

// The folder, checked: it must be a real folder of this user closed to group and
// others. `create` makes it (mode 0700) when missing. A refusal is also reported on
// standard error, once per process and folder.
IpcResult<std::string> PrepareIpcDir(bool create);

}  // namespace quiltor::ipc

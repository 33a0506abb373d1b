#include "ipc/namespace_dir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "common/private_folder.h"

namespace quiltor::ipc {

namespace {

// Reports each refused folder once, so a reader polling every 200 ms does not flood.
void ReportOnce(const std::string& message) {
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard guard(lock);
    if (reported.insert(message).second) std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace

std::string IpcDirPath() {
    if (const char* dir = std::getenv("QUILTOR_IPC_DIR"); dir && *dir) return dir;
    // An empty XDG_RUNTIME_DIR counts as unset: it would put the folder at the root.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/quiltor";
    return "/dev/shm/quiltor-" + std::to_string(getuid());
}

IpcResult<std::string> PrepareIpcDir(bool create) {
    const std::string path = IpcDirPath();
    static const PrivateFolderRole role{
        "the shared-memory folder",
        "Set XDG_RUNTIME_DIR (login sessions set it to a private folder) or QUILTOR_IPC_DIR to a folder of "
        "your own"};
    const auto checked = PreparePrivateFolder(path, role, create);
    if (checked) return path;
    if (checked.code() != IpcError::Refused) return IpcResult<std::string>::failure(checked.code(), checked.message());
    const std::string message = "quiltor: " + checked.message();
    ReportOnce(message);
    return IpcResult<std::string>::failure(IpcError::Refused, message);
}

}  // namespace quiltor::ipc

#include "ipc/namespace_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace quiltor::ipc {

namespace {

std::string OctalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Reports each refused folder once, so a reader polling every 200 ms does not flood.
IpcResult<std::string> Refuse(const std::string& path, const std::string& why) {
    static std::mutex lock;
    static std::set<std::string> reported;
    const std::string message = "quiltor: refusing the shared-memory folder " + path + ": " + why;
    {
        std::lock_guard guard(lock);
        if (reported.insert(message).second) std::fprintf(stderr, "%s\n", message.c_str());
    }
    return IpcResult<std::string>::failure(IpcError::Refused, message);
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
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return IpcResult<std::string>::failure(
                IpcError::SystemError, "cannot examine the shared-memory folder " + path + ": " +
                                           std::strerror(errno));
        if (!create)
            return IpcResult<std::string>::failure(IpcError::Absent,
                                                   "the shared-memory folder " + path + " does not exist");
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return IpcResult<std::string>::failure(
                IpcError::SystemError, "cannot create the shared-memory folder " + path + ": " +
                                           std::strerror(errno));
        if (lstat(path.c_str(), &st) != 0)
            return IpcResult<std::string>::failure(
                IpcError::SystemError, "cannot examine the shared-memory folder " + path + ": " +
                                           std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) return Refuse(path, "it is not a folder");
    if (st.st_uid != geteuid())
        return Refuse(path, "it belongs to user " + std::to_string(st.st_uid) + ", not to user " +
                                std::to_string(geteuid()));
    if (st.st_mode & 077) return Refuse(path, "it is open to group or others (mode " + OctalMode(st.st_mode) + ")");
    return path;
}

}  // namespace quiltor::ipc

#include "named_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "exit_cleanup.h"
#include "ipc/namespace_dir.h"

namespace quiltor::ipc {

namespace {

using Result = IpcResult<NamedFileHandle>;

// An opener takes a shared lock for an instant to test liveness; a creator that meets
// it retries for this long before it believes a live process holds the name.
constexpr int kBusyTries = 20;
constexpr auto kBusyPause = std::chrono::milliseconds(5);

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::string SystemMessage(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Built by appending: GCC 12 warns wrongly on a literal added to a temporary string.
std::string Quoted(std::string_view name) {
    std::string text(1, '"');
    text.append(name);
    text += '"';
    return text;
}

bool ValidName(std::string_view name) {
    // A leading dot is kept for the creators' temporary files.
    return !name.empty() && name.size() < 200 && name.front() != '.' &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Result BadName(std::string_view name) {
    return Result::failure(IpcError::BadName, Quoted(name) + " is not a usable object name");
}

// True when `fd` is still the file at `path` (it may have been removed or replaced).
bool StillAtPath(int fd, const std::string& path) {
    struct stat held {}, named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Why the file at `path` must not be used, or nothing when it is a file of ours.
std::optional<Result> RefuseForeign(int fd, const std::string& path) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return Result::failure(IpcError::SystemError, SystemMessage("cannot examine", path));
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return Result::failure(IpcError::Refused, "refusing " + path + ": not a regular file of this user");
    return std::nullopt;
}

// The file appears under its name only once it is locked and has its full size, so
// an opener never sees it half made.
Result CreateFresh(const std::string& dir, std::string_view name, const std::string& path, std::size_t size) {
    static std::atomic<unsigned> counter{0};
    const std::string temp = dir + "/." + std::string(name) + "." + std::to_string(getpid()) + "." +
                             std::to_string(counter++);
    Fd fd(open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) return Result::failure(IpcError::SystemError, SystemMessage("cannot create", temp));
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
        Result failure = Result::failure(IpcError::SystemError, SystemMessage("cannot prepare", temp));
        unlink(temp.c_str());
        return failure;
    }
    const int linked = link(temp.c_str(), path.c_str());
    const int linkError = errno;
    unlink(temp.c_str());
    if (linked != 0) {
        errno = linkError;
        return Result::failure(linkError == EEXIST ? IpcError::Taken : IpcError::SystemError,
                               SystemMessage("cannot create", path));
    }
    return NamedFileHandle(fd.release(), std::string(name), path, true);
}

}  // namespace

IpcResult<NamedFileHandle> CreateNamedFile(std::string_view name, std::size_t size) {
    if (!ValidName(name)) return BadName(name);
    auto dir = PrepareIpcDir(true);
    if (!dir) return Result::failure(dir.code(), dir.message());
    const std::string path = *dir + "/" + std::string(name);

    int busy = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Fd existing(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        if (existing.get() < 0) {
            if (errno != ENOENT) return Result::failure(IpcError::Refused, SystemMessage("cannot use", path));
            Result made = CreateFresh(*dir, name, path, size);
            if (made || made.code() != IpcError::Taken) return made;
            continue;  // another creator won the race; see whether it lives
        }
        if (auto refused = RefuseForeign(existing.get(), path)) return std::move(*refused);
        if (flock(existing.get(), LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: the leftover of a process that died. Remove it and retry.
            if (StillAtPath(existing.get(), path) && unlink(path.c_str()) != 0)
                return Result::failure(IpcError::SystemError, SystemMessage("cannot remove the leftover", path));
            continue;
        }
        if (errno != EWOULDBLOCK) return Result::failure(IpcError::SystemError, SystemMessage("cannot lock", path));
        if (++busy >= kBusyTries) break;
        std::this_thread::sleep_for(kBusyPause);
    }
    return Result::failure(IpcError::Taken, Quoted(name) + " is held by a running process (" + path + ")");
}

IpcResult<NamedFileHandle> OpenNamedFile(std::string_view name) {
    if (!ValidName(name)) return BadName(name);
    auto dir = PrepareIpcDir(false);
    if (!dir) return Result::failure(dir.code(), dir.message());
    const std::string path = *dir + "/" + std::string(name);

    Fd fd(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ENOENT) return Result::failure(IpcError::Absent, Quoted(name) + " does not exist");
        return Result::failure(IpcError::SystemError, SystemMessage("cannot open", path));
    }
    if (auto refused = RefuseForeign(fd.get(), path)) return std::move(*refused);
    if (flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
        flock(fd.get(), LOCK_UN);
        return Result::failure(IpcError::Absent,
                               Quoted(name) + " is the leftover of a process that ended");
    }
    return NamedFileHandle(fd.release(), std::string(name), path, false);
}

NamedFileHandle::NamedFileHandle(int fd, std::string name, std::string path, bool creator)
    : fd_(fd), name_(std::move(name)), path_(std::move(path)), creator_(creator) {
    if (creator_) cleanupSlot_ = RegisterExitRemoval(path_);
}

NamedFileHandle::~NamedFileHandle() { reset(); }

NamedFileHandle::NamedFileHandle(NamedFileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      creator_(std::exchange(other.creator_, false)),
      cleanupSlot_(std::exchange(other.cleanupSlot_, -1)) {}

NamedFileHandle& NamedFileHandle::operator=(NamedFileHandle&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
        path_ = std::move(other.path_);
        creator_ = std::exchange(other.creator_, false);
        cleanupSlot_ = std::exchange(other.cleanupSlot_, -1);
    }
    return *this;
}

void NamedFileHandle::reset() {
    if (fd_ < 0) return;
    if (creator_) {
        UnregisterExitRemoval(cleanupSlot_);
        // Removed while still locked, so no one takes the name in between.
        if (StillAtPath(fd_, path_)) unlink(path_.c_str());
    }
    close(fd_);
    fd_ = -1;
    creator_ = false;
    cleanupSlot_ = -1;
}

}  // namespace quiltor::ipc

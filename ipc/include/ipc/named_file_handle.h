#pragma once
// The open file behind a named block or marker. A creator's handle holds the
// exclusive lock and removes the file when it is destroyed (or the process is ended
// by SIGINT, SIGTERM or SIGHUP); an opener's handle only closes it.

#include <string>
#include <string_view>

namespace quiltor::ipc {

class NamedFileHandle {
public:
    NamedFileHandle() = default;
    NamedFileHandle(int fd, std::string name, std::string path, bool creator);
    ~NamedFileHandle();
    NamedFileHandle(NamedFileHandle&& other) noexcept;
    NamedFileHandle& operator=(NamedFileHandle&& other) noexcept;
    NamedFileHandle(const NamedFileHandle&) = delete;
    NamedFileHandle& operator=(const NamedFileHandle&) = delete;

    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }

private:
    void reset();

    int fd_ = -1;
    std::string name_;
    std::string path_;
    bool creator_ = false;
    int cleanupSlot_ = -1;
};

}  // namespace quiltor::ipc

/*
 * Implements the write through a temporary name and rename, and the read that accepts only regular
 * files. PendingFile::Create finds a free temporary name by exclusive creation, Write appends
 * through the descriptor it holds, and Commit syncs, checks that the name still holds the same
 * inode, renames over the target and syncs the folder. A PendingFile destroyed or overwritten
 * before Commit closes and unlinks its temporary file. WriteFileAtomically chains these three
 * steps; WriteFileThrough and ReadRegularFile work on the named path directly.
 */
#include "common/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace quiltor {
namespace {

std::string Reason() { return std::strerror(errno); }

// Eight characters, each drawn from the 26 letters and 10 digits.
std::string RandomTag() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string tag;
    for (int i = 0; i < 8; ++i) tag += kLetters[device() % (sizeof kLetters - 1)];
    return tag;
}

// The n-th name to try: a plain one first, so a user sees what a left-over file was;
// random ones after, so names planted by someone else only cost a retry.
std::string TemporaryName(const std::string& target, const std::string& extension, int attempt) {
    std::string tag;
    if (attempt != 0) tag.append(1, '-').append(RandomTag());
    // Without an extension: "out/table.mp4" gives "out/table.mp4.part-1234" on the first attempt
    // and "out/table.mp4.part-1234-<tag>" later. Because the pid is fixed, two pending files for
    // one target in one process meet on the first name, and the second one moves on to a random
    // name.
    if (extension.empty()) return target + ".part-" + std::to_string(getpid()) + tag;
    const std::size_t slash = target.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // With ".mp4": "out/table.mp4" gives "out/table.part.mp4". A dot in a folder name, or at the
    // start of the file name, falls at or before nameStart, so "out/.profile" gives
    // "out/.profile.part.mp4".
    std::size_t dot = target.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string::npos || dot <= nameStart) dot = target.size();
    return target.substr(0, dot) + ".part" + tag + extension;
}

Result<void> WriteAll(int fd, std::string_view bytes, const std::string& path) {
    // write may take only part of the bytes, so the loop goes on from where it stopped. A return
    // of 0 also fails, so the loop cannot repeat without progress.
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Result<void>::failure(ErrorCode::SystemError, "cannot write " + path + ": " + Reason());
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// "a" gives ".", "/a" gives "/", "x/y/z" gives "x/y".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Result<PendingFile> PendingFile::Create(const std::string& target, const PendingFileOptions& options) {
    // Only EEXIST moves on to the next name. A missing folder (ENOENT) gives Absent, any other
    // error gives SystemError, and 50 taken names give Taken.
    constexpr int kAttempts = 50;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string temporary = TemporaryName(target, options.extension, attempt);
        // With O_EXCL, an existing entry of any kind, a link included, fails with EEXIST. The mode
        // is reduced by the umask.
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode);
        if (fd >= 0) return PendingFile(target, std::move(temporary), fd);
        if (errno != EEXIST)
            return Result<PendingFile>::failure(errno == ENOENT ? ErrorCode::Absent : ErrorCode::SystemError,
                                                "cannot write " + target + ": " + Reason());
    }
    return Result<PendingFile>::failure(ErrorCode::Taken,
                                        "cannot write " + target + ": every temporary name beside it is taken");
}

PendingFile::PendingFile(std::string target, std::string temporary, int fd)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(other.fd_),
      committed_(other.committed_) {
    other.fd_ = -1;
    // Because of this flag, the moved-from object's destructor neither closes nor unlinks
    // anything.
    other.committed_ = true;  // the moved-from object owns no file any more
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
    if (this != &other) {
        // This object's own uncommitted temporary file is removed before it takes over the
        // other's.
        Discard();
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        fd_ = other.fd_;
        committed_ = other.committed_;
        other.fd_ = -1;
        other.committed_ = true;
    }
    return *this;
}

PendingFile::~PendingFile() { Discard(); }

// Safe to call twice: the second call finds fd_ at -1 and committed_ true, and does nothing. After
// a successful Commit it only runs the already-closed path.
void PendingFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!committed_) unlink(temporary_.c_str());
    committed_ = true;
}

Result<void> PendingFile::Write(std::string_view bytes) {
    // fd_ is -1 after Commit or after a move. A Commit that fails before the rename keeps fd_
    // open, so the destructor still removes the temporary file.
    if (fd_ < 0) return Result<void>::failure(ErrorCode::SystemError, "cannot write " + target_ + ": already closed");
    return WriteAll(fd_, bytes, target_);
}

Result<void> PendingFile::Commit() {
    if (fd_ < 0) return Result<void>::failure(ErrorCode::SystemError, "cannot write " + target_ + ": already closed");
    // fsync reaches the inode, so bytes another handle wrote by name are synced too.
    if (fsync(fd_) != 0) return Result<void>::failure(ErrorCode::SystemError, "cannot write " + target_ + ": " + Reason());
    struct stat mine {}, named {};
    // fstat sees the open inode and lstat sees what the name holds now. They differ if the name
    // was replaced, or lstat fails if it was removed.
    if (fstat(fd_, &mine) != 0 || lstat(temporary_.c_str(), &named) != 0 || mine.st_dev != named.st_dev ||
        mine.st_ino != named.st_ino)
        return Result<void>::failure(ErrorCode::Refused,
                                     "cannot write " + target_ + ": its temporary file " + temporary_ +
                                         " was replaced or removed by someone else");
    // The temporary name sits in the target's folder, so rename replaces the target in a single
    // step.
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        return Result<void>::failure(ErrorCode::SystemError,
                                     "cannot give the written file the name " + target_ + ": " + Reason());
    // Marked before anything else, so Discard can no longer unlink the name, which now belongs to
    // the target.
    committed_ = true;
    close(fd_);
    fd_ = -1;
    // The new name itself reaches the disk only with its folder.
    const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure to open or sync the folder is not reported; the result stays success, since the
    // file already bears its name.
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return {};
}

Result<void> WriteFileAtomically(const std::string& path, std::string_view bytes, const PendingFileOptions& options) {
    auto file = PendingFile::Create(path, options);
    // failureOf carries the code and message over from Result<PendingFile>. On a failed Write the
    // early return destroys the PendingFile, which removes the temporary file.
    if (!file) return Result<void>::failureOf(file);
    if (auto written = file->Write(bytes); !written) return written;
    return file->Commit();
}

Result<void> WriteFileThrough(const std::string& path, std::string_view bytes) {
    // There is no O_TRUNC and no O_NOFOLLOW: links are followed, a missing name is created as a
    // regular file (0666 before umask), and O_NOCTTY keeps a terminal from becoming the
    // controlling one.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return Result<void>::failure(ErrorCode::SystemError, "cannot write " + path + ": " + Reason());
    struct stat st {};
    // A link to a regular file: its old content must not outlast the new one.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        const std::string reason = Reason();
        close(fd);
        return Result<void>::failure(ErrorCode::SystemError, "cannot write " + path + ": " + reason);
    }
    auto written = WriteAll(fd, bytes, path);
    // A close error is reported only when writing succeeded, so the first failure's message is the
    // one kept.
    if (close(fd) != 0 && written)
        return Result<void>::failure(ErrorCode::SystemError, "cannot write " + path + ": " + Reason());
    return written;
}

Result<std::string> ReadRegularFile(const std::string& path) {
    // O_NONBLOCK lets the open of a FIFO with no writer return at once instead of waiting.
    // O_NOFOLLOW makes a link as the last name component fail with ELOOP.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return Result<std::string>::failure(ErrorCode::Absent, path + " does not exist");
        if (errno == ELOOP)
            return Result<std::string>::failure(ErrorCode::Refused, "refusing to read " + path + ": it is a link");
        return Result<std::string>::failure(ErrorCode::SystemError, "cannot read " + path + ": " + Reason());
    }
    // Closes the descriptor on every return from here on.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return Result<std::string>::failure(ErrorCode::SystemError, "cannot read " + path + ": " + Reason());
    // A folder opens read-only without error, so folders, FIFOs and devices are all refused here.
    if (!S_ISREG(st.st_mode))
        return Result<std::string>::failure(ErrorCode::Refused, "refusing to read " + path + ": it is not a regular file");
    // A regular file never blocks; the flag only guarded the open.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string text;
    char buffer[65536];
    // Reads until read returns 0; an empty file gives an empty string, and EINTR retries.
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Result<std::string>::failure(ErrorCode::SystemError, "cannot read " + path + ": " + Reason());
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace quiltor

/*
 * Makes per-process temporary folders and sweeps away those left by processes that ended. Each
 * CutFolder holds an exclusive flock on an open descriptor of its folder until it is destroyed, so
 * a running owner keeps the lock. RemoveLeftoverCutFolders removes only folders whose lock it can
 * take, after deleting the outside files listed in the folder's leftovers note. Each listed file
 * is checked by device and inode first. Both Create and the sweep recheck after locking that the
 * descriptor still names the path, because either side may remove a folder between open and flock.
 */
#include "scenes/cut_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "common/safe_file.h"

namespace quiltor::desktop {
namespace {

constexpr const char* kPrefix = "scenes-";
constexpr const char* kLeftoversName = "leftovers";  // the noted files, "dev ino path\0" each

std::string Reason() { return std::strerror(errno); }

// True when `fd` is still the entry at `path`: a sweep may have removed it meanwhile.
bool StillAtPath(int fd, const std::string& path) {
    // Uses lstat, so a symbolic link placed at the path does not count as the held folder.
    struct stat held {}, named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// The trailing space makes this string exactly the prefix of a note, up to and including the
// second space.
std::string Identity(const struct stat& st) {
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " ";
}

// Removes the files a dead save noted, each only while its name still leads to the
// noted file, with the journal SQLite keeps beside it.
void RemoveNotedFiles(const std::string& folder) {
    // Notes are separated by NUL bytes. Only the first two spaces split a note, so a path
    // containing spaces survives.
    const auto notes = ReadRegularFile(folder + "/" + kLeftoversName);
    if (!notes) return;
    std::size_t start = 0;
    while (start < notes->size()) {
        std::size_t end = notes->find('\0', start);
        if (end == std::string::npos) end = notes->size();
        const std::string note = notes->substr(start, end - start);
        start = end + 1;
        const std::size_t first = note.find(' ');
        const std::size_t second = first == std::string::npos ? first : note.find(' ', first + 1);
        // A note without both separators is skipped.
        if (second == std::string::npos) continue;
        const std::string file = note.substr(second + 1);
        struct stat st {};
        // Only a regular file with the same device and inode is removed. A file put under the same
        // name later has another inode and stays.
        if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || Identity(st) != note.substr(0, second + 1))
            continue;
        unlink(file.c_str());
        const std::string journal = file + "-journal";
        // The journal is removed only if it is a regular file; a link with that name is left
        // alone.
        if (lstat(journal.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(journal.c_str());
    }
}

}  // namespace

// mkdtemp creates the folder with a random suffix and owner-only permissions. Create gives up
// after 20 tries.
Result<CutFolder> CutFolder::Create(const std::string& parent) {
    const auto failure = [&](const std::string& why) {
        return Result<CutFolder>::failure(ErrorCode::SystemError,
                                          "Can't make a folder for the cuts in \"" + parent + "\": " + why);
    };
    // A start's sweep may take a folder between its making and its locking: then it is
    // gone or going, and another name is tried.
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string path = parent + "/" + kPrefix + "XXXXXX";
        if (!mkdtemp(path.data())) return failure(Reason());
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return failure(Reason());
        // The non-blocking lock fails with EWOULDBLOCK while a sweep holds it. The folder is then
        // left to that sweep, and a new name is tried.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (StillAtPath(fd, path)) return CutFolder(std::move(path), fd);
        } else if (errno != EWOULDBLOCK) {
            const std::string why = "cannot lock " + path + ": " + Reason();
            close(fd);
            rmdir(path.c_str());
            return failure(why);
        }
        close(fd);
    }
    return failure("every folder made was taken away at once");
}

CutFolder::CutFolder(CutFolder&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

// Releases this object's own folder and lock before taking over the other's. The moved-from object
// keeps fd -1, so its destructor does nothing.
CutFolder& CutFolder::operator=(CutFolder&& other) noexcept {
    if (this != &other) {
        Remove();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

CutFolder::~CutFolder() { Remove(); }

void CutFolder::Remove() {
    // A descriptor of -1 marks a moved-from or already removed folder, which keeps Remove safe to
    // call twice.
    if (fd_ < 0) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);  // while locked, so no sweep meets it half removed
    close(fd_);
    fd_ = -1;
}

// The device and inode are read now, so the file must already exist when it is noted. The list is
// rewritten whole as the old notes plus the new one, with owner-only permissions.
Result<void> CutFolder::NoteLeftover(const std::string& file) {
    struct stat st {};
    if (lstat(file.c_str(), &st) != 0)
        return Result<void>::failure(ErrorCode::SystemError, "cannot examine " + file + ": " + Reason());
    std::string note = Identity(st) + file;
    note += '\0';
    const auto old = ReadRegularFile(path_ + "/" + kLeftoversName);
    PendingFileOptions privately;
    privately.mode = 0600;
    return WriteFileAtomically(path_ + "/" + kLeftoversName, (old ? *old : std::string()) + note, privately);
}

std::vector<std::string> RemoveLeftoverCutFolders(const std::string& parent) {
    std::vector<std::string> problems;
    std::error_code error;
    std::filesystem::directory_iterator entries(parent, error), end;
    // Iteration stops at the first directory error, which is reported after the loop.
    for (; !error && entries != end; entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        const std::string name = entry.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) continue;
        const std::string path = entry.path().string();
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // With O_DIRECTORY and O_NOFOLLOW, a plain file or a symbolic link with the prefix fails
        // to open and is skipped.
        if (fd < 0) continue;  // not a folder
        // A held lock: its program runs (another instance saving now).
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillAtPath(fd, path)) {
            RemoveNotedFiles(path);
            std::error_code removeError;
            std::filesystem::remove_all(path, removeError);
            if (removeError) problems.push_back("cannot remove " + path + ": " + removeError.message());
        }
        // Closing the descriptor also releases a lock taken above, after the folder is gone.
        close(fd);
    }
    if (error) problems.push_back("cannot look into " + parent + ": " + error.message());
    return problems;
}

}  // namespace quiltor::desktop

#pragma once
// The one way the programs write a file by name, and the one way they read one.
//
// Writing: a new file is made under a temporary name beside the target with
// O_CREAT|O_EXCL|O_NOFOLLOW, so a link or FIFO planted under that name is never
// followed; it is written, synced and renamed over the target, so a reader sees the
// old file or the new one, never half of one. Reading opens regular files only, so a
// FIFO or device planted in place of a file never blocks the reader.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "common/result.h"

namespace quiltor {

struct PendingFileOptions {
    // Permission bits of the new file, before the umask: 0666 gives what any other
    // program's new file gets; 0600 keeps it to this user.
    mode_t mode = 0666;
    // Empty: the temporary name is "<target>.part-<pid>". Else it ends in this
    // extension, for writers that choose a format by name: "table.part.mp4" for
    // "table.mp4" with ".mp4".
    std::string extension;
};

// A file being written under a temporary name; Commit() gives it the target's name.
// Destroyed uncommitted, it removes the temporary file.
class PendingFile {
public:
    static Result<PendingFile> Create(const std::string& target, const PendingFileOptions& options = {});

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    const std::string& target() const { return target_; }
    // Where a writer that opens files by name (a video writer) should write.
    const std::string& temporaryPath() const { return temporary_; }

    Result<void> Write(std::string_view bytes);
    // Syncs the file, checks that the temporary name still holds it, renames it over
    // the target and syncs the folder.
    Result<void> Commit();

private:
    PendingFile(std::string target, std::string temporary, int fd);
    void Discard();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

// `bytes` as the whole new content of `path`, through a PendingFile.
Result<void> WriteFileAtomically(const std::string& path, std::string_view bytes,
                                 const PendingFileOptions& options = {});

// Writes into what `path` names, following links and without a temporary file: for a
// device, a FIFO or a link the user named on purpose ("/dev/stdout"). Never for a name
// in a folder another user may write.
Result<void> WriteFileThrough(const std::string& path, std::string_view bytes);

// The whole content of a regular file. Absent when it does not exist; Refused when the
// name holds a link, FIFO, device or folder; never blocks on a FIFO.
Result<std::string> ReadRegularFile(const std::string& path);

}  // namespace quiltor

#pragma once
// One archive video file at a time: an AVI of MPEG-4 video tagged XVID, written
// through the FFmpeg libraries so that a recorder that dies loses little. Every frame
// is handed to the file as it is written, the disk is synced at least once a minute
// and when the file is closed, and a file of the same name is never written over.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

namespace quiltor::camera {

class ArchiveFile {
public:
    ArchiveFile();
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Opens a new file at `path` for colour frames of `size` at `fps`; when a file of
    // that name exists, at the first free name of NumberedName. Gives the path
    // opened, or nothing when no file could be made.
    std::optional<std::string> open(const std::string& path, double fps, cv::Size size);
    // Why the last open made no file, naming the folder or file and the cause
    // ("cannot write capture/...avi: the folder capture is not writable (Permission denied)").
    const std::string& failure() const { return failure_; }
    // Finishes the file (its index), syncs it to the disk and closes it. True when a
    // file was open.
    bool close();
    bool isOpen() const { return encoder_ != nullptr; }
    cv::Size size() const { return size_; }
    // Frames of another size than the file's are dropped.
    void write(const cv::Mat& frame);

    // How often the file is synced to the disk while it is written.
    static constexpr std::chrono::seconds kSyncPeriod{60};

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
    cv::Size size_;
    std::string failure_;
};

// What a program says when an archive could not be opened: the archive's own line on
// standard output, then its cause on standard error after the program's name. Gives
// the exit code, -1.
int ReportArchiveNotOpened(std::string_view program, const ArchiveFile& archive);

}  // namespace quiltor::camera

#pragma once
// Hourly archive files: their folder and names, the catch-up count that keeps each
// file at real speed, and the writer that changes file when the clock hour changes.

#include <cstdint>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "camera/local_clock.h"

namespace quiltor::camera {

// Empty becomes "capture"; one trailing '/' is dropped.
std::string ArchiveFolder(std::string folder);

// "<folder>/%d-%02d-%02d %02d-%02d-%02d camera_%d.avi" and "... all cameras.avi".
std::string RecorderArchivePath(const std::string& folder, const LocalTime& t, int camera);
std::string WallArchivePath(const std::string& folder, const LocalTime& t);

// How many times the current frame is written so that `written` reaches the frames
// due after `elapsedMs` at `fps`: while elapsed * fps > written, write and count.
std::int64_t CatchUpWrites(double elapsedMs, double fps, std::int64_t written);

// One archive file at a time, closed properly when destroyed, so that every way out
// of a program leaves a playable file.
class ArchiveFile {
public:
    ArchiveFile() = default;
    ~ArchiveFile() { close(); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // XVID at `fps`, colour. False when the file cannot be opened.
    bool open(const std::string& path, double fps, cv::Size size);
    // True when a file was open.
    bool close();
    bool isOpen() const { return writer_.isOpened(); }
    cv::Size size() const { return size_; }
    void write(const cv::Mat& frame) { writer_.write(frame); }

private:
    cv::VideoWriter writer_;
    cv::Size size_;
};

}  // namespace quiltor::camera

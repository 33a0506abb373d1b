#pragma once
// Hourly archive files: their folder and names, and the catch-up count that keeps each
// file at real speed.

#include <cstdint>
#include <string>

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

}  // namespace quiltor::camera

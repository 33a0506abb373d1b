/*
 * Builds archive paths from a folder and a local time stamp, and counts how many frames an archive
 * needs to keep pace with its frame rate.
 */
#include "camera/archive.h"

#include <cmath>
#include <cstdio>

namespace quiltor::camera {

std::string ArchiveFolder(std::string folder) {
    if (folder.empty()) folder = "capture";
    if (folder.back() == '/') folder.pop_back();
    return folder;
}

namespace {

std::string Stamp(const LocalTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d-%02d-%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace

std::string RecorderArchivePath(const std::string& folder, const LocalTime& t, int camera) {
    return folder + "/" + Stamp(t) + " camera_" + std::to_string(camera) + ".avi";
}

std::string WallArchivePath(const std::string& folder, const LocalTime& t) {
    return folder + "/" + Stamp(t) + " all cameras.avi";
}

std::int64_t CatchUpWrites(double elapsedMs, double fps, std::int64_t written) {
    const double target = elapsedMs / 1000.0 * fps;
    // A NaN target fails this test and gives 0. Example: 1010 ms at 25 fps gives a target of
    // 25.25; with 20 written, ceil gives 26, so 6 writes.
    if (!(target > static_cast<double>(written))) return 0;
    // The loop "while target > written" stops at the first count not below target.
    return static_cast<std::int64_t>(std::ceil(target)) - written;
}

}  // namespace quiltor::camera

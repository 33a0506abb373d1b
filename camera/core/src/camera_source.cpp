/*
 * Opens a camera by number or any other named source and hands out its frames. When the source is
 * a regular file, reads are paced to the file's own frame rate, so a recording plays at its speed
 * rather than as fast as it decodes. WhySourceMissing gives a readable reason before open is
 * tried. open sets frameMs_, and read uses it with firstMs_ and delivered_ to schedule each frame.
 */
#include "camera/camera_source.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "camera/local_clock.h"

namespace quiltor::camera {

std::optional<std::string> WhySourceMissing(const std::string& source) {
    // Strings holding "://" or '!' are not checked as paths, so open alone decides whether they
    // work.
    if (source.empty() || source.find("://") != std::string::npos || source.find('!') != std::string::npos)
        return std::nullopt;
    struct stat info {};
    if (::stat(source.c_str(), &info) == 0) return std::nullopt;
    if (errno == ENOENT) return "the source file " + source + " does not exist";
    return "the source file " + source + " cannot be reached (" + std::strerror(errno) + ")";
}

bool CameraSource::open(int camera, const std::string& source) {
    if (source.empty()) return capture_.open(camera);
    if (!capture_.open(source)) return false;
    std::error_code ec;
    if (std::filesystem::is_regular_file(source, ec)) {
        const double fps = capture_.get(cv::CAP_PROP_FPS);
        // Only a regular file gets a frame time: 30 fps gives 33.3 ms, and a file that reports no
        // rate is paced at 40 ms.
        frameMs_ = fps > 0 ? 1000.0 / fps : 40.0;
    }
    return true;
}

void CameraSource::read(cv::Mat& frame) {
    if (frameMs_ > 0) {
        // Frame k is due k frame times after the first one, so the rate holds on average.
        const double now = SteadyMs();
        if (firstMs_ < 0) firstMs_ = now;
        const double due = firstMs_ + delivered_ * frameMs_;
        if (due > now) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(due - now));
    }
    // A failed read leaves the frame empty, which Record treats as the end of capture; delivered_
    // still counts the attempt.
    if (!capture_.read(frame)) frame.release();
    ++delivered_;
}

double CameraSource::reportedWidth() const { return capture_.get(cv::CAP_PROP_FRAME_WIDTH); }
double CameraSource::reportedHeight() const { return capture_.get(cv::CAP_PROP_FRAME_HEIGHT); }

}  // namespace quiltor::camera

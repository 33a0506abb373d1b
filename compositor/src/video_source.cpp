#include "compositor/video_source.h"

#include "compositor/joined_source.h"

#include <dlfcn.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include <opencv2/core/utils/logger.hpp>

namespace quiltor {

std::unique_ptr<VideoSource> MakeFileSource() {
    const char* choice = std::getenv("QUILTOR_VIDEO_SOURCE");
    if (choice && std::strcmp(choice, "opencv") == 0) return MakeOpenCvSource();
    return MakeFfmpegSource();
}

std::unique_ptr<VideoSource> MakeVideoSource() { return MakeAnyPathSource(MakeFileSource); }

namespace {

bool VerboseMediaLog() {
    const char* level = std::getenv("QUILTOR_FFMPEG_LOG");
    return level && std::strcmp(level, "verbose") == 0;
}

std::atomic<int>& MediaLogLevel() {
    static std::atomic<int> level{[] {
        if (!VerboseMediaLog()) return AV_LOG_ERROR;
        // OpenCV sets FFmpeg's level to errors when it first opens or writes a file,
        // unless told a level (it then prints FFmpeg's lines on standard output).
        setenv("OPENCV_FFMPEG_LOGLEVEL", "40", 0);
        return AV_LOG_VERBOSE;
    }()};
    return level;
}

// QUILTOR_DECODER_THREADS fixes the count, for measuring the choice.
const char* FixedDecoderThreads() { return std::getenv("QUILTOR_DECODER_THREADS"); }

}  // namespace

bool VerboseMediaLogs() { return VerboseMediaLog(); }

void SetMediaLogLevel() {
    av_log_set_level(MediaLogLevel().load());
    if (VerboseMediaLog()) av_log_set_callback(av_log_default_callback);  // back to stderr
}

namespace {

void IgnoreLogLine(const char*, int, const char*, void*) {}

// OpenCV's GStreamer backend brings GLib, through which GStreamer prints its critical
// lines ("Trying to dispose element ...") when a camera or stream fails to open. Looked
// up at run time, so that nothing is built against GLib only to quiet it.
void QuietGStreamer() {
    using LogFunction = void (*)(const char*, int, const char*, void*);
    using SetHandler = unsigned (*)(const char*, int, LogFunction, void*);
    auto* setHandler = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "g_log_set_handler"));
    if (!setHandler) return;
    constexpr int kCriticalWarningMessage = (1 << 3) | (1 << 4) | (1 << 5);  // GLogLevelFlags
    for (const char* domain : {"GStreamer", "GLib-GObject"})
        setHandler(domain, kCriticalWarningMessage, IgnoreLogLine, nullptr);
}

}  // namespace

void QuietMediaLogs() {
    if (VerboseMediaLog()) return SetMediaLogLevel();  // asked for on purpose
    MediaLogLevel() = AV_LOG_QUIET;
    // OpenCV resets FFmpeg's level when it first opens a file, unless this says otherwise.
    setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 1);
    av_log_set_level(AV_LOG_QUIET);
    // Its own lines, its GStreamer backend's among them ("GStreamer warning: ...").
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    QuietGStreamer();
}

int UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool DecoderThreadsFixed() { return FixedDecoderThreads() != nullptr; }

int DecoderThreadsEach(int decoders) {
    if (const char* fixed = FixedDecoderThreads()) return std::max(1, std::atoi(fixed));
    return std::max(1, UsableCores() / std::max(1, decoders));
}

}  // namespace quiltor

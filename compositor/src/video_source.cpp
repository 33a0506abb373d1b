#include "compositor/video_source.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace quiltor {

std::unique_ptr<VideoSource> MakeVideoSource() {
    const char* choice = std::getenv("QUILTOR_VIDEO_SOURCE");
    if (choice && std::strcmp(choice, "opencv") == 0) return MakeOpenCvSource();
    return MakeFfmpegSource();
}

int UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int DecoderThreadsEach(int decoders) {
    return std::max(1, UsableCores() / std::max(1, decoders));
}

}  // namespace quiltor

// DayOpenBench: what opening a video costs before its first frame is read, through
// the source every program uses (a folder or a list is read as one video). The first
// open of the process finds every file's facts; a second source opening the same
// path, as each further cell of a table does, finds them known. One file of the
// whole opened alone shows what a single open costs.
//   DayOpenBench video
// prints: open_seconds A first_frame_seconds B again_seconds C one_file_seconds D frames N

#include <chrono>
#include <cstdio>

#include "bench_clock.h"
#include "compositor/video_source.h"

using namespace quiltor;
using quiltor::bench::SecondsSince;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: DayOpenBench video\n", stderr);
        return 2;
    }
    const std::string path = argv[1];
    auto start = std::chrono::steady_clock::now();
    // Decoding threads as each cell of a 10x10 table gets them.
    const int threads = DecoderThreadsEach(100);
    auto first = MakeVideoSource();
    first->setDecoderThreads(threads);
    if (!first->open(path)) {
        std::fprintf(stderr, "DayOpenBench: cannot open %s\n", path.c_str());
        return 1;
    }
    const double open = SecondsSince(start);

    start = std::chrono::steady_clock::now();
    cv::Mat frame;
    first->setPosition(0);
    if (!first->read(frame)) {
        std::fprintf(stderr, "DayOpenBench: no first frame in %s\n", path.c_str());
        return 1;
    }
    const double firstFrame = SecondsSince(start);

    start = std::chrono::steady_clock::now();
    auto second = MakeVideoSource();
    second->setDecoderThreads(threads);
    second->open(path);
    second->setPosition(0);
    second->read(frame);
    const double again = SecondsSince(start);

    std::string file = first->placeOf(0).file;
    if (file.empty()) file = path;
    start = std::chrono::steady_clock::now();
    auto single = MakeFileSource();
    single->setDecoderThreads(threads);
    single->open(file);
    const double oneFile = SecondsSince(start);

    std::printf("open_seconds %.3f first_frame_seconds %.3f again_seconds %.3f one_file_seconds %.3f frames %lld\n",
                open, firstFrame, again, oneFile, static_cast<long long>(first->facts().frameCount));
    return 0;
}

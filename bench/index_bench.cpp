// SourceIndexBench: what the FFmpeg source's index pass costs when it opens a file
// without a seek index, against decoding the whole file with the same source (all
// cores, no colour conversion). The pass is the first open less a second open, which
// finds the index made.
//   SourceIndexBench video

#include <chrono>
#include <cstdio>

#include "bench_clock.h"
#include "compositor/video_source.h"

using namespace quiltor;
using quiltor::bench::SecondsSince;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: SourceIndexBench video\n", stderr);
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    auto first = MakeFfmpegSource();
    if (!first->open(argv[1])) {
        std::fprintf(stderr, "SourceIndexBench: cannot open %s\n", argv[1]);
        return 1;
    }
    const double firstOpen = SecondsSince(start);
    start = std::chrono::steady_clock::now();
    auto second = MakeFfmpegSource();
    second->open(argv[1]);
    const double secondOpen = SecondsSince(start);
    second->release();

    start = std::chrono::steady_clock::now();
    long long frames = 0;
    while (first->skip()) ++frames;
    const double decode = SecondsSince(start);
    const double pass = firstOpen - secondOpen;
    std::printf("frames %lld counted %lld index_pass_seconds %.3f decode_seconds %.3f percent %.2f\n", frames,
                static_cast<long long>(first->facts().frameCount), pass, decode, 100 * pass / decode);
    return 0;
}

// MediaProbe: writes a video's size, frame rate, frame count and codec to an answer file.
//   MediaProbe video answerfile      ("-" for standard output)

#include <cstdio>
#include <string>

#include "common/console_program.h"
#include "compositor/video_source.h"
#include "probe_answer.h"

using namespace quiltor;

int main(int argc, char** argv) {
    constexpr const char* kUsage = "Usage: MediaProbe video answerfile\n";
    if (AnswerStandardRequest(argc, argv, "MediaProbe", kUsage)) return 0;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string video = argv[1];
    const std::string answer = argv[2];

    // The same decoder as the table tools, so the facts agree with what they read.
    auto source = MakeVideoSource();
    if (!source->open(video)) {
        std::fprintf(stderr, "MediaProbe: cannot open the video %s\n", video.c_str());
        return 1;
    }
    const SourceFacts facts = source->facts();
    // A folder or a list tells the codec of its first file.
    const std::string codec = ProbeCodecWord(source->placeOf(0).file);
    source->release();

    if (const auto written = WriteProbeAnswer(answer, FormatProbeAnswer(facts, codec)); !written) {
        std::fprintf(stderr, "MediaProbe: the answer file was not written: %s\n", written.message().c_str());
        return 1;
    }
    return 0;
}

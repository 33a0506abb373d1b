// MediaProbe: writes a video's size, frame rate, frame count and codec to an answer file.
//   MediaProbe video answerfile

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/program_info.h"
#include "compositor/video_source.h"
#include "probe_answer.h"

using namespace quiltor;

int main(int argc, char** argv) {
    constexpr const char* kUsage = "Usage: MediaProbe video answerfile\n";
    if (AnswerInfoRequest(argc, argv, "MediaProbe", kUsage)) return 0;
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
    source->release();

    if (!WriteFileAtomically(answer, FormatProbeAnswer(facts, ProbeCodecWord(video)))) {
        std::fprintf(stderr, "MediaProbe: cannot write the answer file %s: %s\n", answer.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

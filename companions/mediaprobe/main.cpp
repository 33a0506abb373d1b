// MediaProbe: writes a video's size, frame rate, frame count and codec to an answer file.
//   MediaProbe video answerfile      ("-" for standard output)

#include <cstdio>
#include <string>

#include "common/console_program.h"
#include "common/program_help.h"
#include "compositor/video_source.h"
#include "probe_answer.h"

using namespace quiltor;

namespace {

constexpr const char* kUsage = "Usage: MediaProbe video answerfile\n";

std::string HelpText() {
    ProgramHelp help;
    help.program = "MediaProbe";
    help.usage = kUsage;
    help.about = "Writes a video's facts for the desktop program: one line of ten words, for example \"width "
                 "1920 height 1080 fps 25 frames 2250 codec H264\", as the table tools read them.";
    help.words = {
        {"video", "the video; a folder of videos or an ffconcat list gives the facts of the whole", ""},
        {"answerfile",
         "where the line goes, appearing whole; - for standard output; a device or a link is written through", ""},
    };
    help.notes = {"A video that cannot be opened writes no answer, says why on standard error and ends with "
                  "code 1."};
    help.examples = {"MediaProbe night.mp4 -"};
    return LayOutHelp(help);
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerStandardRequest(argc, argv, "MediaProbe", HelpText())) return 0;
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

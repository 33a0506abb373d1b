// The command lines of CamRecorder and CamWall, one argument per line, and the
// snapshot table's size derived from them.

#include <cmath>

#include "camera/camera_options.h"
#include "fuzz_support.h"

using namespace quiltor;
using namespace quiltor::camera;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto args = fuzz::Lines(fuzz::AsText(data, size));
    const auto recorderWords = ParseRecorderOptions(args);
    const auto wallWords = ParseWallOptions(args);
    // Options, or else the usage (no words) or a refusal, never both.
    FUZZ_CHECK(recorderWords.options.has_value() == (!args.empty() && recorderWords.refusal.empty()));
    FUZZ_CHECK(wallWords.options.has_value() == (!args.empty() && wallWords.refusal.empty()));
    const auto& recorder = recorderWords.options;
    if (!recorder) return 0;
    FUZZ_CHECK(recorder->rotate == 0 || recorder->rotate == 90 || recorder->rotate == 180 || recorder->rotate == 270);
    FUZZ_CHECK(RgbToBorderColor(RgbToBorderColor(recorder->borderColor & 0xffffff)) == (recorder->borderColor & 0xffffff));
    // Cameras report sizes like these; the table follows them for any width and height given.
    for (const auto& [camW, camH] : {std::pair{640.0, 480.0}, std::pair{1920.0, 1080.0}, std::pair{0.0, 0.0}})
        DeriveTableSize(recorder->width, recorder->height, camW, camH);
    return 0;
}

// MediaProbe's answer as the desktop program scans it, and the status panels made of it.

#include "fuzz_support.h"
#include "mainwindow/media_probe.h"

using namespace quiltor;
using namespace quiltor::desktop;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto info = ParseProbeAnswer(fuzz::AsText(data, size));
    if (!info) return 0;
    FUZZ_CHECK(!info->codec.contains(QLatin1Char(' ')));
    FUZZ_CHECK(!FormatPanelText(*info).isEmpty());
    FUZZ_CHECK(!DurationPanelText(*info).isEmpty());
    return 0;
}

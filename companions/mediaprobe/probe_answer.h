#pragma once
// MediaProbe's answer: ten words, label and value, that the desktop program scans as
// "%s %d %s %d %s %lf %s %li %s %s".

#include <string>

#include "common/result.h"
#include "compositor/video_source.h"

namespace quiltor {

// "width 1920 height 1080 fps 25 frames 2250 codec H264"; the rate through
// FormatDecimal, the codec as one word (blanks removed).
std::string FormatProbeAnswer(const SourceFacts& facts, const std::string& codec);

// The codec of the first video stream as one upper-case word ("H264", "FFV1"), or
// empty when it cannot be told.
std::string ProbeCodecWord(const std::string& path);

// Writes the answer to `path`: "-" is standard output; a device, FIFO or link is
// written through; a regular file or a new name is written whole through a
// temporary file, so a reader never sees half an answer.
Result<void> WriteProbeAnswer(const std::string& path, const std::string& text);

}  // namespace quiltor

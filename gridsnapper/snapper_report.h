#pragma once
// GridSnapper's console report and log file texts.

#include <string>

#include "compositor/tool_options.h"
#include "compositor/video_source.h"

namespace quiltor {

std::string SnapperReport(const ToolOptions& options);
std::string SnapperLog(const ToolOptions& options, const SourceFacts& facts);

}  // namespace quiltor

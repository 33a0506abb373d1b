#pragma once
// Whether the table the desktop program asks for (its width and height settings, a
// derived side worked out from the source) is one the tools can make at all.

#include <optional>
#include <string>

#include "settings/player_settings.h"

namespace quiltor::desktop {

// The message to show when the table of `settings` for a source of `source` is beyond
// the tools' size limit, naming the limit; nothing when it is within it.
std::optional<std::string> WhyTableTooLarge(const PlayerSettings& settings, FrameSize source);

}  // namespace quiltor::desktop

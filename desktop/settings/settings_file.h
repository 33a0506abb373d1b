#pragma once
// Loading and saving PlayerSettings in "QuiltorVideoPlayer.ini": every key in a fixed order.

#include <string>

#include "settings/app_paths.h"
#include "settings/player_settings.h"

namespace quiltor::desktop {

// Every key with its default; a missing file gives the defaults. Values are not
// range-checked here (blocks and pause pass their rules when they are shown).
PlayerSettings LoadSettings(const std::string& iniPath);

// Writes the file anew with every key in their order. Returns an empty text on
// success, else what failed, naming the file.
std::string SaveSettings(const PlayerSettings& settings, const std::string& iniPath);

}  // namespace quiltor::desktop

#pragma once
// The folders the desktop program works in.

#include <string>
#include <vector>

#include "common/result.h"

namespace quiltor::desktop {

inline constexpr const char* kSettingsFileName = "QuiltorVideoPlayer.ini";
inline constexpr const char* kListFileName = "files.list";

// The folder of the running program file (where the companion programs are).
std::string ProgramDirectory();

// Where the INI file and "files.list" live: QUILTOR_CONFIG_DIR when set; else
// $XDG_CONFIG_HOME/QuiltorVideoPlayer, else ~/.config/QuiltorVideoPlayer (created).
std::string ConfigDirectory();

// Earlier versions kept the INI file and "files.list" in the program's folder, where a
// rebuild throws them away: each is moved into `configDirectory` when that folder has
// no file of its name. Returns what could not be moved, one message each.
std::vector<std::string> MoveOldSettings(const std::string& programDirectory, const std::string& configDirectory);

// $XDG_RUNTIME_DIR/QuiltorVideoPlayer; without XDG_RUNTIME_DIR,
// TEMP (TMPDIR, else /tmp) + "/QuiltorVideoPlayer-<uid>". Not checked.
std::string TemporaryFolderPath();

// The temporary folder (MediaProbe's answer), created 0700 when missing. Refused when it
// is not a private folder of this user: another user could plant or read files there.
Result<std::string> PrepareTemporaryFolder();

}  // namespace quiltor::desktop

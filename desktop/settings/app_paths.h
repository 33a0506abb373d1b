#pragma once
// The folders the desktop program works in.

#include <string>

namespace quiltor::desktop {

// The folder of the running program file (where the companion programs are).
std::string ProgramDirectory();

// Where the INI file and "files.list" live: QUILTOR_CONFIG_DIR when set; else the
// program's folder when it is writable; else ~/.config/QuiltorVideoPlayer (created).
std::string ConfigDirectory(const std::string& programDirectory);

// TEMP (TMPDIR, else /tmp) + "/QuiltorVideoPlayer", created when missing; a failure
// to create it is not reported.
std::string PrepareTemporaryFolder();

}  // namespace quiltor::desktop

#pragma once
// What every program answers before it does anything else: --help, -h and --version,
// and whether there is a display for the ones that open windows.

#include <string>
#include <string_view>

namespace quiltor {

// The version the programs and the desktop program's about box show.
inline constexpr std::string_view kQuiltorVersion = "3.0";

// When the first argument is "--help" or "-h", prints `usage` to standard output; when it
// is "--version", prints "<program> 3.0". Returns true then, and the caller exits with 0
// without touching anything else.
bool AnswerInfoRequest(int argc, const char* const* argv, std::string_view program, std::string_view usage);

// DISPLAY or WAYLAND_DISPLAY is set (an explicit QT_QPA_PLATFORM, as tests use, counts too).
bool HasDisplay();
// "<program>: a display is needed to show windows (set DISPLAY or WAYLAND_DISPLAY)"
std::string NoDisplayMessage(std::string_view program);

}  // namespace quiltor

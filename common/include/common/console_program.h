#pragma once
// What every console program answers alike: "--help", "-h" and "--version", and
// whether there is a display for its windows.

#include <string>
#include <string_view>
#include <vector>

namespace quiltor {

// The version every program and the about box show.
inline constexpr std::string_view kQuiltorVersion = "3.0";

enum class StandardRequest { None, Help, Version };

// The first "--help", "-h" or "--version" among the words after the program name.
StandardRequest FindStandardRequest(const std::vector<std::string>& args);

// "<program> 3.0" and a line end.
std::string VersionLine(std::string_view program);

// For programs whose arguments need no other look first: when a word asks for help or
// the version, prints `usage` or the version line to standard output and returns true,
// and the caller ends with 0 having touched nothing else.
bool AnswerStandardRequest(int argc, const char* const* argv, std::string_view program, std::string_view usage);

// "<program>: ignored word <word> (<why>)" and a line end: what every program that takes
// words prints for one it does not know. It goes on running, as scripts rely on.
std::string IgnoredWordLine(std::string_view program, std::string_view word,
                            std::string_view why = "not an option");

// "<word> is not a number": why a numeric word whose value starts with no number is refused.
std::string NotANumber(std::string_view word);

// Why a program cannot show `windows` ("its window", "its windows"): names the
// variables that give a display.
std::string NoDisplayReason(std::string_view windows);

// A window can be shown: DISPLAY or WAYLAND_DISPLAY is set, or QT_QPA_PLATFORM names a
// platform (offscreen) that needs neither. Without one, Qt aborts the process.
bool HasDisplay();

}  // namespace quiltor

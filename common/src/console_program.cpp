/*
 * Answers the standard requests wherever they appear among a program's arguments, and builds the
 * short lines the programs print: the version line, a note for an ignored word, a not-a-number
 * phrase and the reason windows cannot open. AnswerStandardRequest passes the words after the
 * program name to FindStandardRequest, then writes either the usage text as given or the version
 * line to standard output.
 */
#include "common/console_program.h"

#include <cstdio>
#include <cstdlib>

namespace quiltor {

// The first matching word decides, wherever it stands: "a --version -h" asks for the version.
StandardRequest FindStandardRequest(const std::vector<std::string>& args) {
    for (const std::string& word : args) {
        if (word == "--help" || word == "-h") return StandardRequest::Help;
        if (word == "--version") return StandardRequest::Version;
    }
    return StandardRequest::None;
}

std::string VersionLine(std::string_view program) {
    return std::string(program).append(" ").append(kQuiltorVersion).append("\n");
}

bool AnswerStandardRequest(int argc, const char* const* argv, std::string_view program, std::string_view usage) {
    // argv[0] is the program's own name, so the list starts at argv[1]; with argc 1 it is empty
    // and the answer is None.
    const StandardRequest request = FindStandardRequest(std::vector<std::string>(argv + 1, argv + argc));
    if (request == StandardRequest::None) return false;
    const std::string text = request == StandardRequest::Help ? std::string(usage) : VersionLine(program);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return true;
}

std::string IgnoredWordLine(std::string_view program, std::string_view word, std::string_view why) {
    std::string line(program);
    line.append(": ignored word ").append(word).append(" (").append(why).append(")\n");
    return line;
}

std::string NotANumber(std::string_view word) { return std::string(word).append(" is not a number"); }

std::string NoDisplayReason(std::string_view windows) {
    return "a display is needed to show " + std::string(windows) + " (set DISPLAY or WAYLAND_DISPLAY)";
}

bool HasDisplay() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // A variable that is set but empty counts as unset.
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace quiltor

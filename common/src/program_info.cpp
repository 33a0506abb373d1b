/*
 * Answers --help, -h and --version only when they are the first argument, and tells whether a
 * display is likely to be available. Each answer goes to standard output and returns true, so the
 * caller knows to stop.
 */
#include "common/program_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quiltor {

bool AnswerInfoRequest(int argc, const char* const* argv, std::string_view program, std::string_view usage) {
    // With nothing after the program name there is nothing to answer.
    if (argc < 2) return false;
    const char* first = argv[1];
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        // A usage text without a final line end gets one; an empty usage prints one empty line.
        if (usage.empty() || usage.back() != '\n') std::fputc('\n', stdout);
        return true;
    }
    if (std::strcmp(first, "--version") == 0) {
        // %.*s takes explicit lengths because string_view data need not end in a terminator.
        std::printf("%.*s %.*s\n", static_cast<int>(program.size()), program.data(),
                    static_cast<int>(kQuiltorVersion.size()), kQuiltorVersion.data());
        return true;
    }
    return false;
}

bool HasDisplay() {
    // A variable that is set but empty counts as unset.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

std::string NoDisplayMessage(std::string_view program) {
    return std::string(program) + ": a display is needed to show windows (set DISPLAY or WAYLAND_DISPLAY)";
}

}  // namespace quiltor

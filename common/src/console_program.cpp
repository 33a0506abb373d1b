#include "common/console_program.h"

#include <cstdio>
#include <cstdlib>

namespace quiltor {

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
    const StandardRequest request = FindStandardRequest(std::vector<std::string>(argv + 1, argv + argc));
    if (request == StandardRequest::None) return false;
    const std::string text = request == StandardRequest::Help ? std::string(usage) : VersionLine(program);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return true;
}

bool HasDisplay() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace quiltor

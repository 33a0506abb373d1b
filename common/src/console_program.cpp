#include "common/console_program.h"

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

bool HasDisplay() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace quiltor

#pragma once
// PixelPump's side of the frame link: the commands it takes and the answers it gives.

#include <cstdint>
#include <string>
#include <string_view>

namespace quiltor {

inline constexpr char kPumpAnswerSeparator = '\n';

struct PumpCommand {
    enum class Kind { Open, Read, Timeout, Exit, Unknown };
    Kind kind = Kind::Unknown;
    std::string path;        // Open
    std::int64_t frame = 0;  // Read
    int count = 1;           // Read: frames asked for (the client always asks for 1)
    int seconds = 0;         // Timeout
};

// "open <path>", "read <frame> <count>", "timeout <seconds>", "exit".
PumpCommand ParsePumpCommand(std::string_view text);

// The command as received, the separator, the result text (the caller adds the NUL).
std::string FormatPumpAnswer(std::string_view command, std::string_view result);

// The result text of a successful "open": "width height frames fps".
std::string FormatVideoDescription(int width, int height, std::int64_t frames, double fps);

}  // namespace quiltor

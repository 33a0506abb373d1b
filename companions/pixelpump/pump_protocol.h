#pragma once
// PixelPump's side of the frame link: the commands it takes and the answers it gives.

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The answer that goes into a result area of `areaSize` bytes, never cut: a command
// longer than the clients may send is refused with an error text, and so is one
// whose answer would not fit; nothing when even the refusal does not fit, so no
// client takes part of an answer for a result.
std::optional<std::string> FitPumpAnswer(std::string_view command, std::string_view result,
                                         std::size_t areaSize);

// The result text of a successful "open": "width height frames fps".
std::string FormatVideoDescription(int width, int height, std::int64_t frames, double fps);

}  // namespace quiltor

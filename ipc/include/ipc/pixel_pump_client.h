#pragma once
// The client side of a PixelPump frame link: the names of a link's objects, the
// running test, and the send of one command with the link's wait profile.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace quiltor::ipc {

inline constexpr std::size_t kPumpAreaSize = 2000;  // command and result areas
// A command and its terminator fit the clients' 1000-byte buffers, so an answer
// (the command, a separator, the result text) always has room in the result area.
inline constexpr std::size_t kMaxPumpCommand = 999;

std::string PumpMarkName(std::string_view tag);     // "PIXEL_PUMP_<tag>"
std::string PumpCommandName(std::string_view tag);  // "PIXEL_PUMP_COMMAND_NAME_<tag>"
std::string PumpResultName(std::string_view tag);   // "PIXEL_PUMP_RESULT_NAME_<tag>"
std::string PumpDataName(std::string_view tag);     // "PIXEL_PUMP_DATA_NAME_<tag>"

struct PumpTiming {
    std::chrono::milliseconds firstWait;
    std::chrono::milliseconds interval;
    int polls;
    bool timeoutWithoutWait;  // "timeout ..." returns at once, like "exit"
};
// The main window's link: 100 ms, then 100 polls 100 ms apart.
inline constexpr PumpTiming kMainLinkTiming{std::chrono::milliseconds(100), std::chrono::milliseconds(100), 100,
                                            false};
// The player window's link: 5 ms, then 100 polls 10 ms apart.
inline constexpr PumpTiming kPlayerLinkTiming{std::chrono::milliseconds(5), std::chrono::milliseconds(10), 100,
                                              true};

inline constexpr int kPumpDone = 0;
inline constexpr int kPumpNotRunning = -1;  // no command area, or the pump ended while waited for
inline constexpr int kPumpNoAnswer = -2;
inline constexpr int kPumpUnfit = -4;       // longer than kMaxPumpCommand, or holds a zero byte

// True when the link's running mark is held by a live PixelPump.
bool IsPixelPumpRunning(std::string_view tag);

// Writes the command; unless it is "exit" (or "timeout ..." where the timing says so)
// polls the result area until it begins with the command, and hands back the text
// after the separator. When the running mark goes while waiting, the send ends at
// once with kPumpNotRunning.
int SendPixelPumpCommand(std::string_view tag, std::string_view command, std::string& result,
                         const PumpTiming& timing);

// Copies `bytes` bytes of the data area; false when it is absent or smaller.
bool CopyPixelPumpFrame(std::string_view tag, unsigned char* pixels, std::size_t bytes);

}  // namespace quiltor::ipc

#pragma once
// Keys for the camera programs: a key waiting on standard input counts first (a
// terminal is read without echo, a pipe byte by byte); else the windows are asked.
// SIGINT, SIGTERM and SIGHUP arrive as Escape, so the archive is always finished.

#include <termios.h>

#include <optional>

namespace quiltor::camera {

inline constexpr int kEscape = 27;
inline constexpr int kEnter = 13;
inline constexpr int kSpace = 32;

class ConsoleKeys {
public:
    // Puts a terminal into non-canonical, no-echo mode until destroyed, and turns
    // SIGINT, SIGTERM and SIGHUP into Escape. Install before creating shared blocks, whose own
    // handlers then chain to these.
    ConsoleKeys();
    ~ConsoleKeys();
    ConsoleKeys(const ConsoleKeys&) = delete;
    ConsoleKeys& operator=(const ConsoleKeys&) = delete;

    // A key waiting now on standard input, or nothing.
    std::optional<int> takeWaiting();
    // Once per pass: a waiting console key or a signal; else up to `ms` for a key in
    // the windows (highgui) when `windowsShown`, or on standard input when not.
    // -1 when none; only the low byte of a key counts. A terminal's Enter (line feed)
    // counts as Enter.
    int poll(int ms, bool windowsShown);

private:
    std::optional<int> readByte(int timeoutMs);
    bool terminal_ = false;
    bool inputClosed_ = false;
    struct termios saved_ {};
};

}  // namespace quiltor::camera

#pragma once
// The desktop program's side of the presenter mailbox. It holds no handles between
// calls: every send and every read opens and closes the blocks.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/presenter_protocol.h"

namespace quiltor::ipc {

// Result codes of SendPresenterCommand.
inline constexpr int kSendDone = 0;         // written (and acknowledged when the command waits)
inline constexpr int kSendNoPresenter = -1; // no presenter running, or it ended while waited for
inline constexpr int kSendNoAnswer = -2;    // not acknowledged within the wait
inline constexpr int kSendMapFailed = -3;   // the block exists but could not be mapped
inline constexpr int kSendUnfit = -4;       // longer than the block holds, or holds a zero byte

// The protocol's own waits: 100 ms, then up to 100 checks 100 ms apart.
struct SendTiming {
    std::chrono::milliseconds firstWait{100};
    std::chrono::milliseconds interval{100};
    int checks = 100;
};

// Writes `text` into the command block. "exit" and "play" return at once; every other
// text waits until the presenter replaces it, and `reply` then holds the block's new
// text (normally "OK"). A text that does not fit is not sent, rather than cut. When
// the presenter's running mark goes while waiting, the send ends at once with
// kSendNoPresenter.
int SendPresenterCommand(std::string_view text, std::string& reply, const SendTiming& timing = {});

struct PresenterReading {
    std::optional<long> step;       // the position text, when asked for and readable
    std::optional<long> stepCount;
    bool clicked = false;           // a click was waiting; it has been taken off the block
    double clickSeconds = 0;
    int clickCode = 0;              // 1 left, 2 right, 3 middle button pressed
    std::vector<PresenterKey> keys;  // pressed in the window, oldest first; taken off the block
};

// Reads the result block; takes a waiting click and waiting keys off it by writing the
// block back with byte 40 (and byte 80) zeroed. Nothing when the block cannot be opened
// or mapped.
std::optional<PresenterReading> ReadPresenterResult(bool readPosition = true);

}  // namespace quiltor::ipc

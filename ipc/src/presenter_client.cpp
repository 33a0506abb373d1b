/*
 * Sends command texts to the presenter through its shared command block and reads back what the
 * presenter leaves in its result block. A command is written with its terminator and then watched:
 * a text that differs from the command is taken as the reply, and a missing presenter marker ends
 * the wait early. Each mapping is opened for one copy and released at the end of its scope, so no
 * block stays mapped while the thread sleeps. Reading the result copies the whole block once,
 * parses the copy, and writes it back only when a click or key flag has to be cleared.
 */
#include "ipc/presenter_client.h"

#include <cstring>
#include <thread>

#include "ipc/instance_marker.h"
#include "ipc/presenter_protocol.h"
#include "ipc/shared_block.h"

namespace quiltor::ipc {

namespace {

// A zero-terminated text inside a field, never read past the field.
std::string_view FieldText(const unsigned char* field, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(field);
    return std::string_view(text, strnlen(text, size));
}

}  // namespace

int SendPresenterCommand(std::string_view text, std::string& reply, const SendTiming& timing) {
    reply.clear();
    // A text as long as the field would leave no room for the terminator written below, and an
    // embedded zero would cut the command short for the reader, so both are refused before any
    // block is opened.
    if (text.size() > kMaxCommandText || text.find('\0') != std::string_view::npos) return kSendUnfit;

    auto block = SharedBlock::open(kPresenterCommandName);
    if (!block) return kSendNoPresenter;
    {
        auto view = block->map(kCommandBlockSize);
        if (!view) return kSendMapFailed;
        std::memcpy(view->data(), text.data(), text.size());
        view->data()[text.size()] = 0;
    }
    // For these two commands no reply is awaited: the call returns as soon as the text is written.
    if (text == "exit" || text == "play") return kSendDone;

    std::this_thread::sleep_for(timing.firstWait);
    unsigned char copy[kCommandBlockSize];
    for (int check = 0; check < timing.checks; ++check) {
        if (check > 0) std::this_thread::sleep_for(timing.interval);
        {
            auto view = block->map(kCommandBlockSize);
            if (!view) continue;
            std::memcpy(copy, view->data(), kCommandBlockSize);
        }
        // Only the first text.size() bytes are compared, so the presenter's acknowledgement counts
        // as soon as it changes any of them; for example, "OK" written over "pause" already
        // differs at byte 0.
        if (std::memcmp(copy, text.data(), text.size()) != 0) {
            reply = std::string(FieldText(copy, kMaxCommandText));
            return kSendDone;
        }
        // A presenter that died will never answer: no use waiting out the rest.
        if (!InstanceMarker::isHeld(kPresenterMarkerName)) return kSendNoPresenter;
    }
    // Every check found the command unchanged while the marker was still held.
    return kSendNoAnswer;
}

std::optional<PresenterReading> ReadPresenterResult(bool readPosition) {
    auto block = SharedBlock::open(kPresenterResultName);
    if (!block) return std::nullopt;
    unsigned char copy[kResultBlockSize];
    {
        auto view = block->map(kResultBlockSize);
        if (!view) return std::nullopt;
        std::memcpy(copy, view->data(), kResultBlockSize);
    }

    PresenterReading reading;
    if (readPosition) {
        // A position that fails to parse leaves step and stepCount at PresenterReading's defaults.
        if (auto position = ParsePositionText(FieldText(copy + kPositionOffset, kResultFieldSize))) {
            reading.step = position->step;
            reading.stepCount = position->stepCount;
        }
    }
    const bool clicked = copy[kClickOffset] != 0;
    const bool keyed = copy[kKeyOffset] != 0;
    if (clicked) {
        if (auto click = ParseClickText(FieldText(copy + kClickOffset, kResultFieldSize))) {
            reading.clickSeconds = click->seconds;
            reading.clickCode = click->eventCode;
        }
        // clicked is set even when the click text fails to parse, so the caller still learns of
        // the click, without its time and code.
        reading.clicked = true;
    }
    if (keyed) reading.keys = ParseKeyText(FieldText(copy + kKeyOffset, kKeyFieldSize));
    if (clicked || keyed) {
        // Taking them off: the whole copy goes back with bytes 40 and 80 zeroed.
        copy[kClickOffset] = 0;
        copy[kKeyOffset] = 0;
        // There are up to ten tries, 5 ms apart. If none of them maps the block, the flags stay
        // set and the same click and keys are read again on the next call.
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (auto view = block->map(kResultBlockSize)) {
                std::memcpy(view->data(), copy, kResultBlockSize);
                break;
            }
        }
    }
    return reading;
}

}  // namespace quiltor::ipc

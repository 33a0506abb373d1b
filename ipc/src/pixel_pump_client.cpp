#include "ipc/pixel_pump_client.h"

#include <cstring>
#include <thread>

#include "ipc/instance_marker.h"
#include "ipc/settled_text.h"
#include "ipc/shared_block.h"

namespace quiltor::ipc {

std::string PumpMarkName(std::string_view tag) { return "PIXEL_PUMP_" + std::string(tag); }
std::string PumpCommandName(std::string_view tag) { return "PIXEL_PUMP_COMMAND_NAME_" + std::string(tag); }
std::string PumpResultName(std::string_view tag) { return "PIXEL_PUMP_RESULT_NAME_" + std::string(tag); }
std::string PumpDataName(std::string_view tag) { return "PIXEL_PUMP_DATA_NAME_" + std::string(tag); }

bool IsPixelPumpRunning(std::string_view tag) { return InstanceMarker::isHeld(PumpMarkName(tag)); }

int SendPixelPumpCommand(std::string_view tag, std::string_view command, std::string& result,
                         const PumpTiming& timing) {
    result.clear();
    if (command.size() > kMaxPumpCommand || command.find('\0') != std::string_view::npos) return kPumpUnfit;
    {
        auto area = SharedBlock::open(PumpCommandName(tag));
        if (!area) return kPumpNotRunning;
        auto view = area->map(kPumpAreaSize);
        if (!view) return kPumpNotRunning;
        // The pump takes a command once its first byte is non-zero, so that byte goes last.
        WriteTextFirstByteLast(view->data(), command.data(), command.size());
    }
    if (command == "exit") return kPumpDone;
    if (timing.timeoutWithoutWait && command.substr(0, 8) == "timeout ") return kPumpDone;

    std::this_thread::sleep_for(timing.firstWait);
    char copy[kPumpAreaSize];
    for (int poll = 0; poll < timing.polls; ++poll) {
        if (poll > 0) std::this_thread::sleep_for(timing.interval);
        if (auto area = SharedBlock::open(PumpResultName(tag))) {
            if (auto view = area->map(kPumpAreaSize)) {
                std::memcpy(copy, view->data(), kPumpAreaSize);
                copy[kPumpAreaSize - 1] = 0;
                // An answer has a separator after the command; a bare copy of it is none.
                if (std::memcmp(copy, command.data(), command.size()) == 0 && copy[command.size()] != 0) {
                    // The separator after the command is skipped, whatever it is.
                    result = copy + command.size() + 1;
                    return kPumpDone;
                }
            }
        }
        // A pump that died will never answer: no use waiting out the rest.
        if (!IsPixelPumpRunning(tag)) return kPumpNotRunning;
    }
    return kPumpNoAnswer;
}

bool CopyPixelPumpFrame(std::string_view tag, unsigned char* pixels, std::size_t bytes) {
    auto area = SharedBlock::open(PumpDataName(tag));
    if (!area) return false;
    auto view = area->map(bytes);
    if (!view) return false;
    std::memcpy(pixels, view->data(), bytes);
    return true;
}

}  // namespace quiltor::ipc

// The frame link's client: a command sent to a stand-in PixelPump whose result area
// holds the input, as a pump that answered anything at all would leave it.
//
// Input: the command, a zero byte, then the result area's bytes (at most its size).

#include <algorithm>
#include <cstring>
#include <optional>

#include "fuzz_support.h"
#include "ipc/instance_marker.h"
#include "ipc/pixel_pump_client.h"
#include "ipc/shared_block.h"

using namespace quiltor;

namespace {

constexpr std::string_view kTag = "fuzz";
// One look at the result area, at once: the answer is already there.
constexpr ipc::PumpTiming kOneLook{std::chrono::milliseconds(0), std::chrono::milliseconds(0), 1, true};

// A live pump as the client sees one: its running mark and its two areas.
struct StandInPump {
    ipc::InstanceMarker mark;
    ipc::SharedBlock command;
    ipc::SharedBlock result;
    ipc::BlockMapping resultView;
};

StandInPump& Pump() {
    static StandInPump pump = [] {
        fuzz::PrivateFolder();
        auto mark = ipc::InstanceMarker::create(ipc::PumpMarkName(kTag));
        auto command = ipc::SharedBlock::create(ipc::PumpCommandName(kTag), ipc::kPumpAreaSize);
        auto result = ipc::SharedBlock::create(ipc::PumpResultName(kTag), ipc::kPumpAreaSize);
        FUZZ_CHECK(mark && command && result);
        auto view = result->map(ipc::kPumpAreaSize);
        FUZZ_CHECK(view);
        return StandInPump{std::move(*mark), std::move(*command), std::move(*result), std::move(*view)};
    }();
    return pump;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::AsText(data, size);
    const std::size_t zero = input.find('\0');
    const std::string_view command = input.substr(0, zero);
    const std::string_view area = zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);

    StandInPump& pump = Pump();
    std::memset(pump.resultView.data(), 0, ipc::kPumpAreaSize);
    if (!area.empty()) std::memcpy(pump.resultView.data(), area.data(), std::min(area.size(), ipc::kPumpAreaSize));

    std::string result;
    const int status = ipc::SendPixelPumpCommand(kTag, command, result, kOneLook);
    FUZZ_CHECK(status == ipc::kPumpDone || status == ipc::kPumpNoAnswer || status == ipc::kPumpUnfit);
    // A result is only ever taken from an answer that echoes the whole command.
    if (status == ipc::kPumpDone && command != "exit" && !command.starts_with("timeout ")) {
        FUZZ_CHECK(area.starts_with(command));
        FUZZ_CHECK(area.size() <= command.size() + 1 ? result.empty()
                                                       : area.substr(command.size() + 1).starts_with(result));
    }
    if (status != ipc::kPumpDone) FUZZ_CHECK(result.empty());
    return 0;
}

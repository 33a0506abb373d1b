// PixelPump's side of the frame link: the commands it reads and the answers it writes.

#include "fuzz_support.h"
#include "pump_protocol.h"

using namespace quiltor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    const PumpCommand command = ParsePumpCommand(text);
    switch (command.kind) {
    case PumpCommand::Kind::Open:
        FUZZ_CHECK(text.starts_with("open ") && text.substr(5) == command.path);
        break;
    case PumpCommand::Kind::Read:
        FUZZ_CHECK(text.starts_with("read "));
        break;
    case PumpCommand::Kind::Timeout:
        FUZZ_CHECK(text.starts_with("timeout "));
        break;
    case PumpCommand::Kind::Exit:
        FUZZ_CHECK(text == "exit");
        break;
    case PumpCommand::Kind::Unknown:
        break;
    }
    // The client finds its command at the start of the answer, the result after the separator.
    const std::string answer = FormatPumpAnswer(text, "320 240 500 25");
    FUZZ_CHECK(answer.size() == text.size() + 15 && answer.starts_with(text) && answer[text.size()] == kPumpAnswerSeparator);
    return 0;
}

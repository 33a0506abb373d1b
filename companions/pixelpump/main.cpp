// PixelPump: decodes single frames of a video on request, through named shared
// memory, for the desktop program's frame links.
//   PixelPump tag

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "decoder_module.h"
#include "common/console_program.h"
#include "common/program_help.h"
#include "ipc/instance_marker.h"
#include "ipc/pixel_pump_client.h"
#include "ipc/settled_text.h"
#include "ipc/shared_block.h"
#include "pump_protocol.h"

using namespace quiltor;
using ipc::kPumpAreaSize;
using ipc::PumpCommandName;
using ipc::PumpDataName;
using ipc::PumpMarkName;
using ipc::PumpResultName;
using Clock = std::chrono::steady_clock;

namespace {

// Often enough that a client polling 5 ms after its write finds the answer. A pump
// left alone for a while (its player paused) looks less often, so that it costs next
// to nothing: the first command after the pause then waits one more poll of its client.
constexpr auto kPollInterval = std::chrono::milliseconds(1);
constexpr auto kIdlePollInterval = std::chrono::milliseconds(10);
constexpr auto kIdleAfter = std::chrono::seconds(2);

class Pump {
public:
    Pump(std::string tag, pid_t startParent, ipc::InstanceMarker marker, ipc::SharedBlock command, ipc::BlockMapping commandView,
         ipc::SharedBlock result, ipc::BlockMapping resultView, DecoderModule& decoder)
        : tag_(std::move(tag)),
          marker_(std::move(marker)),
          command_(std::move(command)),
          commandView_(std::move(commandView)),
          result_(std::move(result)),
          resultView_(std::move(resultView)),
          decoder_(decoder),
          startParent_(startParent) {}

    // Runs until "exit", or until the idle limit of "timeout" passes with the
    // starting process gone.
    void run() {
        auto lastCommand = Clock::now();
        while (true) {
            if (auto text = takeCommand()) {
                lastCommand = Clock::now();
                if (!carryOut(*text)) return;
                continue;
            }
            const auto quiet = Clock::now() - lastCommand;
            if (idleLimit_ && quiet > *idleLimit_ && clientGone()) return;
            std::this_thread::sleep_for(quiet > kIdleAfter ? kIdlePollInterval : kPollInterval);
        }
    }

private:
    // A new command, taken off the command area. Clearing the area is what lets a
    // repeated identical command be seen as new; the result area is cleared too, so
    // the client cannot take the previous answer for the answer to this one.
    std::optional<std::string> takeCommand() {
        volatile unsigned char* area = commandView_.data();
        if (area[0] == 0) return std::nullopt;
        // A client that writes its first byte before the rest would otherwise be
        // caught halfway, its text mixed with the tail of the previous command.
        std::string text = ipc::ReadSettledText(commandView_.data(), commandView_.size());
        // An empty text is a client's next command on its way: its writer clears the first byte first.
        if (text.empty()) return std::nullopt;
        // A client that does not wait for the answer ("timeout", "exit") may have written its
        // next command already, never one of the same first letter: the clear leaves it be.
        ipc::ClearTakenText(commandView_.data(), text);
        resultView_.data()[0] = 0;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        return text;
    }

    // Writes the answer so that its first byte comes last: a client comparing the
    // command sees a match only when the whole answer is there. An answer that does
    // not fit is never cut (see FitPumpAnswer).
    void answer(const std::string& command, const std::string& resultText) {
        const std::optional<std::string> text = FitPumpAnswer(command, resultText, resultView_.size());
        if (!text) return;
        ipc::WriteTextFirstByteLast(resultView_.data(), text->data(), text->size());
    }

    // False when the pump must end.
    bool carryOut(const std::string& text) {
        // Longer than a client may send: refused, not carried out.
        if (text.size() > ipc::kMaxPumpCommand) {
            answer(text, "");
            return true;
        }
        const PumpCommand command = ParsePumpCommand(text);
        switch (command.kind) {
            case PumpCommand::Kind::Exit:
                return false;
            case PumpCommand::Kind::Open:
                answer(text, open(command.path));
                return true;
            case PumpCommand::Kind::Read:
                answer(text, read(command.frame));
                return true;
            case PumpCommand::Kind::Timeout:
                idleLimit_ = std::chrono::seconds(std::max(1, command.seconds));
                answer(text, "");
                return true;
            case PumpCommand::Kind::Unknown:
                answer(text, "error: unknown command");
                return true;
        }
        return true;
    }

    std::string open(const std::string& path) {
        videoOpen_ = false;
        if (!decoder_.loaded()) return "error: " + decoder_.error();
        QuiltorVideoFacts f{};
        if (!decoder_.open(path, f)) return "error: cannot open the video";
        const std::size_t bytes = static_cast<std::size_t>(f.width) * f.height * 3;
        if (f.width <= 0 || f.height <= 0) return "error: the video has no picture size";
        // The data area is made anew only when the frame size changes.
        if (!data_ || dataView_.size() != bytes) {
            dataView_ = ipc::BlockMapping();
            data_.reset();
            auto block = ipc::SharedBlock::create(PumpDataName(tag_), bytes);
            if (!block) return "error: cannot make the data area: " + block.message();
            auto view = block->map(bytes);
            if (!view) return "error: cannot map the data area: " + view.message();
            data_.emplace(std::move(*block));
            dataView_ = std::move(*view);
        }
        videoOpen_ = true;
        return FormatVideoDescription(f.width, f.height, f.frames, f.fps);
    }

    std::string read(std::int64_t index) {
        if (!videoOpen_) return "error: no video is open";
        if (!decoder_.read(index, dataView_.data(), dataView_.size()))
            return "error: cannot read frame " + std::to_string(index);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        return "";
    }

    // The process that started the pump has ended (a pump started detached, whose
    // parent was already the system's, never counts its client as gone).
    bool clientGone() const { return startParent_ > 1 && getppid() != startParent_; }

    std::string tag_;
    ipc::InstanceMarker marker_;
    ipc::SharedBlock command_;
    ipc::BlockMapping commandView_;
    ipc::SharedBlock result_;
    ipc::BlockMapping resultView_;
    std::optional<ipc::SharedBlock> data_;
    ipc::BlockMapping dataView_;
    DecoderModule& decoder_;
    bool videoOpen_ = false;
    std::optional<Clock::duration> idleLimit_;
    pid_t startParent_;
};

constexpr const char* kUsage = "Usage: PixelPump tag\n";

std::string HelpText() {
    ProgramHelp help;
    help.program = "PixelPump";
    help.usage = kUsage;
    help.about = "Decodes single frames of a video on request, without a window, for the desktop program's "
                 "frame links. It talks through named shared memory in the per-user folder (QUILTOR_IPC_DIR, "
                 "else $XDG_RUNTIME_DIR/quiltor, else /dev/shm/quiltor-<uid>).";
    help.words = {
        {"tag", "names its blocks: PIXEL_PUMP_<tag>, PIXEL_PUMP_COMMAND_NAME_<tag>, ...; the desktop program "
                "uses QLMX and QLMX2; one pump per tag",
         ""},
    };
    help.notes = {"Commands: open <path> (answers \"width height frames fps\"), read <frame> 1 (the frame as "
                  "blue-green-red rows in the data area), timeout <seconds> (a pump whose starting program has "
                  "ended goes after that long without a command) and exit."};
    help.examples = {"PixelPump QLMX"};
    return LayOutHelp(help);
}

}  // namespace

int main(int argc, char** argv) {
    const pid_t startParent = getppid();  // before anything slow, while the starter surely lives
    if (AnswerStandardRequest(argc, argv, "PixelPump", HelpText())) return 0;
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string tag = argv[1];

    auto marker = ipc::InstanceMarker::create(PumpMarkName(tag));
    if (!marker) {
        std::fprintf(stderr, "PixelPump: cannot take the running mark %s: %s\n", PumpMarkName(tag).c_str(),
                     marker.message().c_str());
        return 1;
    }
    auto command = ipc::SharedBlock::create(PumpCommandName(tag), kPumpAreaSize);
    auto result = ipc::SharedBlock::create(PumpResultName(tag), kPumpAreaSize);
    if (!command || !result) {
        std::fprintf(stderr, "PixelPump: cannot make the command and result areas of %s: %s\n", tag.c_str(),
                     (!command ? command.message() : result.message()).c_str());
        return 1;
    }
    auto commandView = command->map(kPumpAreaSize);
    auto resultView = result->map(kPumpAreaSize);
    if (!commandView || !resultView) {
        std::fprintf(stderr, "PixelPump: cannot map the areas of %s: %s\n", tag.c_str(),
                     (!commandView ? commandView.message() : resultView.message()).c_str());
        return 1;
    }
    // Loaded after the names exist, so that a client finds the pump at once.
    auto* decoder = new DecoderModule;
    {
        Pump pump(tag, startParent, std::move(*marker), std::move(*command), std::move(*commandView),
                  std::move(*result), std::move(*resultView), *decoder);
        pump.run();
    }
    // The names are gone now. The decoder holds nothing that needs an orderly end,
    // so it is left to the system: a decoding thread or a library's exit handler
    // must not keep a pump that was told to go alive.
    std::fflush(nullptr);
    std::_Exit(0);
}

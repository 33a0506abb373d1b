/*
 * Drives one PixelPump process: it starts the process, waits for it, sends commands with timing
 * chosen per command, and maps the shared data area for frame reads. EnsureRunning comes before
 * the commands; it first waits out a pump told "exit", then starts one when needed. SendCommand
 * updates the flags that lengthen the first answers after a start or an open, and drops the data
 * mapping when an open or exit may replace it. MapFrame then maps the area again on the next read.
 */
#include "mainwindow/logic/pixel_pump_link.h"

namespace quiltor::desktop {

namespace {

// How long the next start waits for a pump that was told "exit" to let go of its names.
constexpr std::chrono::milliseconds kExitWait{5000};
// The poll interval of waitUntil.
constexpr std::chrono::milliseconds kWaitStep{5};

// substr clamps to the text, so a text shorter than head fails the comparison.
bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace

PixelPumpLinkOptions MainLinkOptions(std::string programDirectory) {
    // Fields not named keep their defaults: a fixed 500 ms startWait, no waiting for the command
    // area, and polls not multiplied.
    return {.tag = kMainLinkTag, .timing = ipc::kMainLinkTiming, .programDirectory = std::move(programDirectory)};
}

PixelPumpLinkOptions PlayerLinkOptions(std::string programDirectory) {
    return {.tag = kPlayerLinkTag,
            .timing = ipc::kPlayerLinkTiming,
            .programDirectory = std::move(programDirectory),
            .startWait = std::chrono::milliseconds(5000),
            .untilTakesCommands = true,
            .slowAnswerPolls = 10};
}

PixelPumpLink::PixelPumpLink(PixelPumpLinkOptions options, ProcessStarter& starter, Waiter& waiter)
    : options_(std::move(options)), starter_(starter), waiter_(waiter) {}

bool PixelPumpLink::IsRunning() const { return ipc::IsPixelPumpRunning(options_.tag); }

bool PixelPumpLink::takesCommands() const {
    // Running is not enough: the tag's command area must also open.
    return IsRunning() && static_cast<bool>(ipc::SharedBlock::open(ipc::PumpCommandName(options_.tag)));
}

template <typename Done>
bool PixelPumpLink::waitUntil(std::chrono::milliseconds limit, Done done) {
    // The condition is tested before the clock, so one already true returns at once, even with a
    // zero limit.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        waiter_.Wait(kWaitStep);
    }
    return true;
}

bool PixelPumpLink::Start() {
    staleDataArea_ = true;  // a new pump makes its areas anew
    return starter_.StartDetached(options_.programDirectory + "/" + kPixelPumpProgram, {options_.tag});
}

bool PixelPumpLink::EnsureRunning() {
    // A pump that was told to end would take the next command and go without answering.
    if (toldToExit_.exchange(false)) waitUntil(kExitWait, [this] { return !IsRunning(); });
    // Already usable: nothing is started and no wait is spent.
    if (options_.untilTakesCommands ? takesCommands() : IsRunning()) return true;
    // A pump that runs but has no command area yet is not started twice; only the wait follows.
    if (!IsRunning()) {
        if (!Start()) return false;
        justStarted_ = true;
    }
    if (options_.untilTakesCommands) return waitUntil(options_.startWait, [this] { return takesCommands(); });
    // Without untilTakesCommands the whole startWait is spent, even if the pump is ready sooner.
    waiter_.Wait(options_.startWait);
    return true;
}

int PixelPumpLink::SendCommand(std::string_view command, std::string& result) {
    const bool open = StartsWith(command, "open ");
    const bool read = StartsWith(command, "read ");
    ipc::PumpTiming timing = options_.timing;
    // The profile's polls are multiplied by slowAnswerPolls (10 on the player link) for the first
    // open after a start and the first read after each open; the flags are cleared below, so only
    // one command of each kind gets the longer timing.
    if ((open && justStarted_) || (read && firstReadAfterOpen_)) timing.polls *= options_.slowAnswerPolls;
    justStarted_ = false;
    if (read) firstReadAfterOpen_ = false;
    if (open) firstReadAfterOpen_ = true;
    if (command == "exit") toldToExit_ = true;
    // "open" may make the data area anew, at another size; "exit" ends it.
    if (command == "exit" || open) releaseDataArea();
    return ipc::SendPixelPumpCommand(options_.tag, command, result, timing);
}

void PixelPumpLink::releaseDataArea() {
    // The view is dropped before the block it maps.
    dataView_ = ipc::BlockMapping();
    dataArea_.reset();
}

FrameLink::FrameResult PixelPumpLink::MapFrame(std::size_t bytes, const unsigned char*& pixels) {
    // The area is mapped again after a new start, when nothing is mapped yet, or when the view is
    // smaller than this frame; otherwise the mapping from the last read is reused.
    if (staleDataArea_.exchange(false) || !dataArea_ || dataView_.size() < bytes) {
        releaseDataArea();
        auto area = ipc::SharedBlock::open(ipc::PumpDataName(options_.tag));
        // NoArea leaves nothing mapped, so the next read tries again.
        if (!area) return FrameResult::NoArea;
        auto view = area->map(bytes);
        if (!view) return FrameResult::MapError;
        dataArea_.emplace(std::move(*area));
        dataView_ = std::move(*view);
    }
    pixels = dataView_.data();
    return FrameResult::Ready;
}

}  // namespace quiltor::desktop

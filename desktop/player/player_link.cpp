#include "player/player_link.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QCoreApplication>

#include "ipc/pixel_pump_client.h"
#include "ipc/shared_block.h"

namespace quiltor::desktop {
namespace {

bool TakesCommands() {
    return ipc::IsPixelPumpRunning(kPlayerLinkTag) &&
           static_cast<bool>(ipc::SharedBlock::open(ipc::PumpCommandName(kPlayerLinkTag)));
}

// Turns the event loop (painting, timers; no user input) for up to `ms` until `done`.
template <typename Done>
bool WaitFor(int ms, Done done) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace

bool PixelPumpPlayerLink::EnsureRunning() {
    // A pump that was told to end would take the next command and go without answering.
    if (toldToExit_) WaitFor(5000, [] { return !ipc::IsPixelPumpRunning(kPlayerLinkTag); });
    toldToExit_ = false;
    if (TakesCommands()) return true;
    if (!ipc::IsPixelPumpRunning(kPlayerLinkTag)) {
        if (!QProcess::startDetached(programDirectory_ + "/PixelPump", {QString::fromLatin1(kPlayerLinkTag)}))
            return false;
        justStarted_ = true;
    }
    // The pump makes its areas within moments; the window keeps painting meanwhile.
    return WaitFor(5000, TakesCommands);
}

int PixelPumpPlayerLink::Send(const std::string& command, std::string& result) {
    // A pump that has just started loads its decoder before its first answer, and the
    // first frame of a video waits for the decoder to start and find a key frame; on a
    // busy machine either takes longer than the link's second, so those two answers get
    // ten seconds. Every other command keeps the link's profile.
    const bool open = command.rfind("open ", 0) == 0;
    const bool read = command.rfind("read ", 0) == 0;
    ipc::PumpTiming timing = ipc::kPlayerLinkTiming;
    if ((open && justStarted_) || (read && firstReadAfterOpen_)) timing.polls *= 10;
    justStarted_ = false;
    if (read) firstReadAfterOpen_ = false;
    if (open) firstReadAfterOpen_ = true;
    if (command == "exit") toldToExit_ = true;
    // "open" may make the data area anew, at another size.
    if (command == "exit" || open) {
        dataView_ = ipc::BlockMapping();
        dataArea_.reset();
    }
    return ipc::SendPixelPumpCommand(kPlayerLinkTag, command, result, timing);
}

FrameLink::FrameResult PixelPumpPlayerLink::MapFrame(std::size_t bytes, const unsigned char*& pixels) {
    if (!dataArea_ || dataView_.size() < bytes) {
        dataView_ = ipc::BlockMapping();
        dataArea_.reset();
        auto area = ipc::SharedBlock::open(ipc::PumpDataName(kPlayerLinkTag));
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

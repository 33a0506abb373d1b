#pragma once
// PixelPumpLink: one connection to a PixelPump process, named by its tag ("QLMX" for
// the main window, "QLMX2" for the player window) and shaped by its wait profile. The
// main window runs its exchanges one at a time under the link's lock, on a helper
// thread, while the window's thread waits through its Waiter; the player window
// exchanges on its own thread, once a tick.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/pixel_pump_client.h"
#include "ipc/shared_block.h"
#include "mainwindow/logic/process_starter.h"
#include "mainwindow/logic/waiter.h"

namespace quiltor::desktop {

inline constexpr const char* kMainLinkTag = "QLMX";
inline constexpr const char* kPlayerLinkTag = "QLMX2";
inline constexpr const char* kPixelPumpProgram = "PixelPump";

struct PixelPumpLinkOptions {
    std::string tag = kMainLinkTag;
    ipc::PumpTiming timing = ipc::kMainLinkTiming;
    std::string programDirectory;  // where PixelPump is
    // After a start, before the first command; with `untilTakesCommands`, at most this
    // long and only until the new pump's areas are there.
    std::chrono::milliseconds startWait{500};
    bool untilTakesCommands = false;
    // A just-started pump's first answer (it loads its decoder first) and the first read
    // after each open (the decoder starts and finds a key frame) get this many times
    // the profile's polls: on a busy machine either can outlast the profile.
    int slowAnswerPolls = 1;
};

// The main window's link: "QLMX", 100 ms polls, a plain 500 ms after a start.
PixelPumpLinkOptions MainLinkOptions(std::string programDirectory);
// The player window's link: "QLMX2", 5 ms then 10 ms polls, up to 5 s for a start, ten
// times the polls for the slow answers.
PixelPumpLinkOptions PlayerLinkOptions(std::string programDirectory);

// What a reader of frames needs of a link, so that its steps are tested without a process.
class FrameLink {
public:
    virtual ~FrameLink() = default;
    // Starts PixelPump when it is not running and waits for it; false when it could
    // not be started (or, waiting until it takes commands, did not come up).
    virtual bool EnsureRunning() = 0;
    // Sends one command and waits for its answer (not for "exit"); 0, -1 or -2.
    virtual int SendCommand(std::string_view command, std::string& result) = 0;

    enum class FrameResult { Ready, NoArea, MapError };
    // The frame last read, `bytes` long, where it lies in the data area; valid until
    // the next command.
    virtual FrameResult MapFrame(std::size_t bytes, const unsigned char*& pixels) = 0;
};

class PixelPumpLink final : public FrameLink {
public:
    PixelPumpLink(PixelPumpLinkOptions options, ProcessStarter& starter, Waiter& waiter);

    const std::string& Tag() const { return options_.tag; }
    // The running mark of the tag is held by a live PixelPump.
    bool IsRunning() const;
    // Starts programDirectory/PixelPump with the tag as its one argument, detached.
    bool Start();
    bool EnsureRunning() override;
    int SendCommand(std::string_view command, std::string& result) override;
    FrameResult MapFrame(std::size_t bytes, const unsigned char*& pixels) override;

    // Runs `exchange` on a helper thread holding the link's lock, so no other exchange
    // overlaps it, while this thread waits through the Waiter.
    template <typename Exchange>
    auto RunExchange(Exchange&& exchange) {
        return RunBeside(waiter_, [this, &exchange] {
            std::lock_guard<std::mutex> hold(lock_);
            return exchange();
        });
    }

    Waiter& WaiterOfLink() { return waiter_; }

private:
    bool takesCommands() const;
    template <typename Done>
    bool waitUntil(std::chrono::milliseconds limit, Done done);
    void releaseDataArea();

    PixelPumpLinkOptions options_;
    ProcessStarter& starter_;
    Waiter& waiter_;
    std::mutex lock_;
    std::atomic<bool> justStarted_{false};
    std::atomic<bool> firstReadAfterOpen_{false};
    std::atomic<bool> toldToExit_{false};
    std::atomic<bool> staleDataArea_{false};  // set by Start, which may run beside an exchange  // a pump told "exit" may still hold its names for a moment
    // The data area stays mapped from frame to frame of one video: mapping 6 MB anew
    // for every frame of a 1080p video would cost more than reading it.
    std::optional<ipc::SharedBlock> dataArea_;
    ipc::BlockMapping dataView_;
};

}  // namespace quiltor::desktop

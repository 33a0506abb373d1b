#pragma once
// PixelPumpLink: one connection to a PixelPump process, named by its tag ("QLMX" for
// the main window, "QLMX2" for the player window). Exchanges run one at a time under
// the link's lock, on a helper thread, while the caller's thread waits through its
// Waiter (the window keeps running its event loop).

#include <mutex>
#include <string>
#include <string_view>

#include "ipc/pixel_pump_client.h"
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
    std::chrono::milliseconds startWait{500};  // after a start, before the first command
};

class PixelPumpLink {
public:
    PixelPumpLink(PixelPumpLinkOptions options, ProcessStarter& starter, Waiter& waiter);

    const std::string& Tag() const { return options_.tag; }
    // The running mark of the tag is held by a live PixelPump.
    bool IsRunning() const;
    // Starts programDirectory/PixelPump with the tag as its one argument, detached.
    bool Start();
    // Start when not running, then the start wait.
    void EnsureRunning();

    // Sends one command and waits for its answer (not for "exit"); 0, -1 or -2.
    int SendCommand(std::string_view command, std::string& result);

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
    PixelPumpLinkOptions options_;
    ProcessStarter& starter_;
    Waiter& waiter_;
    std::mutex lock_;
};

}  // namespace quiltor::desktop

#include "mainwindow/logic/pixel_pump_link.h"

namespace quiltor::desktop {

PixelPumpLink::PixelPumpLink(PixelPumpLinkOptions options, ProcessStarter& starter, Waiter& waiter)
    : options_(std::move(options)), starter_(starter), waiter_(waiter) {}

bool PixelPumpLink::IsRunning() const { return ipc::IsPixelPumpRunning(options_.tag); }

bool PixelPumpLink::Start() {
    return starter_.StartDetached(options_.programDirectory + "/" + kPixelPumpProgram, {options_.tag});
}

void PixelPumpLink::EnsureRunning() {
    if (IsRunning()) return;
    Start();
    waiter_.Wait(options_.startWait);
}

int PixelPumpLink::SendCommand(std::string_view command, std::string& result) {
    return ipc::SendPixelPumpCommand(options_.tag, command, result, options_.timing);
}

}  // namespace quiltor::desktop

/*
 * Runs the close steps in their fixed order, skipping any step that is left empty. It also builds
 * the real step set from the PixelPump and presenter commands and the two save functions passed
 * in.
 */
#include "mainwindow/close_steps.h"

#include <string>

#include "ipc/pixel_pump_client.h"
#include "ipc/presenter_client.h"

namespace quiltor::desktop {

void RunCloseSteps(const CloseSteps& steps) {
    // The pump's exit is sent only when the running check exists and returns true.
    if (steps.pixelPumpRunning && steps.pixelPumpRunning() && steps.exitPixelPump) steps.exitPixelPump();
    if (steps.exitPresenter) steps.exitPresenter();
    if (steps.saveSettings) steps.saveSettings();
    if (steps.saveFileList) steps.saveFileList();
}

CloseSteps LinkCloseSteps(std::function<void()> saveSettings, std::function<void()> saveFileList) {
    CloseSteps steps;
    steps.pixelPumpRunning = [] { return ipc::IsPixelPumpRunning("QLMX"); };
    steps.exitPixelPump = [] {
        std::string result;
        // The pump's reply is ignored, so a failed exit does not stop the close.
        ipc::SendPixelPumpCommand("QLMX", "exit", result, ipc::kMainLinkTiming);
    };
    steps.exitPresenter = [] {
        std::string reply;  // "exit" is not acknowledged; the result is of no use here
        ipc::SendPresenterCommand("exit", reply);
    };
    // The save steps are passed through unchanged, so their order is set only by RunCloseSteps.
    steps.saveSettings = std::move(saveSettings);
    steps.saveFileList = std::move(saveFileList);
    return steps;
}

}  // namespace quiltor::desktop

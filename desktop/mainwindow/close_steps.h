#pragma once
// The main window's close steps, in their order, with the outside world passed in so
// that the order itself is tested.

#include <functional>

namespace quiltor::desktop {

struct CloseSteps {
    std::function<bool()> pixelPumpRunning;  // the main PixelPump link
    std::function<void()> exitPixelPump;
    std::function<void()> exitPresenter;     // sent whether or not GridPresenter runs
    std::function<void()> saveSettings;
    std::function<void()> saveFileList;
};

// 1 "exit" to the main PixelPump link when it runs, 2 "exit" to GridPresenter,
// 3 save settings, 4 write "files.list". The close always goes on.
void RunCloseSteps(const CloseSteps& steps);

// The same steps against the real links: PixelPump tag "QLMX" and the presenter mailbox.
CloseSteps LinkCloseSteps(std::function<void()> saveSettings, std::function<void()> saveFileList);

}  // namespace quiltor::desktop

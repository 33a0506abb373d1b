#include "mainwindow/side_windows.h"

namespace quiltor::desktop {

// Builds a player window, passing `owner` and moving the options in.
PlayerWindow* CreatePlayerWindow(QWidget* owner, PlayerWindowOptions options) {
    return new PlayerWindow(owner, std::move(options));
}

}  // namespace quiltor::desktop

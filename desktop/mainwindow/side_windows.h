#pragma once
// The windows created after the main window and kept hidden until used: the player
// (TForm3). The scenes catalogue's windows are in scenes/.

#include <QWidget>

#include "player/player_window.h"

namespace quiltor::desktop {

PlayerWindow* CreatePlayerWindow(QWidget* owner, PlayerWindowOptions options);

}  // namespace quiltor::desktop

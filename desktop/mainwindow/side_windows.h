#pragma once
// The windows created after the main window and kept hidden until their features
// arrive: the player (TForm3). The scenes catalogue's windows are in scenes/.

#include <QWidget>

namespace quiltor::desktop {

QWidget* CreatePlayerWindow(QWidget* owner);

}  // namespace quiltor::desktop

#pragma once
// The windows created after the main window and kept hidden until their features
// arrive: the player (TForm3), the scenes list (TForm4), the scene map (TForm5) and
// the progress window "Save progress" (TForm6).

#include <QWidget>

#include "player/player_window.h"

class QProgressBar;

namespace quiltor::desktop {

PlayerWindow* CreatePlayerWindow(QWidget* owner, PlayerWindowOptions options);
QWidget* CreateScenesWindow(QWidget* owner);
QWidget* CreateMapWindow(QWidget* owner);

// A small tool window above the others, centred over its owner when shown.
class SaveProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit SaveProgressWindow(QWidget* owner);
    QProgressBar* Bar() const { return bar_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QProgressBar* bar_ = nullptr;
};

}  // namespace quiltor::desktop

#pragma once
// The "Save parameters" tab: the save video options, the picture format and the ffmpeg
// location with its "Select" and "Download" buttons. Controls only; the settings binding
// shows and reads them, the buttons trigger the shared actions.

#include <QWidget>

namespace quiltor::desktop {

struct MainActions;

class SaveParametersPage : public QWidget {
    Q_OBJECT
public:
    explicit SaveParametersPage(const MainActions& actions, QWidget* parent = nullptr);
};

}  // namespace quiltor::desktop

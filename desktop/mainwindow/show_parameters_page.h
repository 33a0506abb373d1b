#pragma once
// The "Show parameters" tab: output size and frame step, fit mode, table shape, blocks,
// border and the additional playback choices (end action, pause, each cell's time). The page only holds the named controls;
// the settings binding shows and reads them.

#include <QWidget>

namespace quiltor::desktop {

struct MainActions;

class ShowParametersPage : public QWidget {
    Q_OBJECT
public:
    // The size and table presets become the context menus of their fields.
    explicit ShowParametersPage(const MainActions& actions, QWidget* parent = nullptr);
};

}  // namespace quiltor::desktop

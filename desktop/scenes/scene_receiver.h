#pragma once
// What the source player's "New scene" hands to the scenes list: the video being
// played and the marked stretch, in whole seconds written with "." as separator.

#include <QString>

namespace quiltor::desktop {

class SceneReceiver {
public:
    virtual ~SceneReceiver() = default;
    // Runs Add scene, sets the File, Position and Duration fields, shows the list.
    virtual void NewScene(const QString& file, const QString& position, const QString& duration) = 0;
    // Shows the list ("Scenes list").
    virtual void ShowList() = 0;
};

}  // namespace quiltor::desktop

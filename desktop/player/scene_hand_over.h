#pragma once
// Where the player hands a marked stretch as a new scene: the scenes list window.

#include <QString>

namespace quiltor::desktop {

class SceneHandOver {
public:
    virtual ~SceneHandOver() = default;
    // "Add scene" with its fields File, Position and Duration filled in.
    virtual void AddScene(const QString& file, const QString& position, const QString& duration) = 0;
    virtual void ShowScenesList() = 0;
};

}  // namespace quiltor::desktop

#pragma once
// What the main window asks of the player window: a pick opens the source there, the
// table's Play pauses it, and a new rotation lays it out again.

#include <QString>

namespace quiltor::desktop {

class SourcePlayer {
public:
    virtual ~SourcePlayer() = default;
    // Shows the window and plays `path` from `startSeconds` (the pick less the shift back).
    virtual void Open(const QString& path, double startSeconds) = 0;
    virtual void Pause() = 0;
    virtual bool IsShowing() const = 0;
    virtual void Layout() = 0;
};

}  // namespace quiltor::desktop

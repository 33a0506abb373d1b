/*
 * Maps the keys from GridPresenter's window to the same playback commands the tab uses, with Space
 * choosing by whether the table plays.
 */
#include "mainwindow/logic/playback_keys.h"

namespace quiltor::desktop {

PlaybackCommand PlayOrPause(bool playing) { return playing ? PlaybackCommand::Pause : PlaybackCommand::Play; }

PlaybackCommand CommandForKey(ipc::PresenterKey key, bool playing) {
    using ipc::PresenterKey;
    switch (key) {
        case PresenterKey::Space: return PlayOrPause(playing);
        case PresenterKey::Left: return PlaybackCommand::SeekBack;
        case PresenterKey::Right: return PlaybackCommand::SeekAhead;
        case PresenterKey::Up: return PlaybackCommand::Faster;
        case PresenterKey::Down: return PlaybackCommand::Slower;
        case PresenterKey::Escape: return PlaybackCommand::LeaveZoom;
    }
    // Any key value outside the listed cases falls back to Space's play-or-pause.
    return PlayOrPause(playing);
}

}  // namespace quiltor::desktop

#pragma once
// The playback commands the keys stand for: Space, the arrows and Esc mean the same in
// the "Playback" tab and in GridPresenter's window, whose keys come through its result
// block. Each command is one of the main window's actions.

#include "ipc/presenter_protocol.h"

namespace quiltor::desktop {

enum class PlaybackCommand { Play, Pause, SeekBack, SeekAhead, Faster, Slower, LeaveZoom };

// Space: pauses a playing table, plays otherwise.
PlaybackCommand PlayOrPause(bool playing);
// Left and Right seek back and ahead, Up and Down choose the next faster and slower
// pace, Esc leaves a zoom.
PlaybackCommand CommandForKey(ipc::PresenterKey key, bool playing);

}  // namespace quiltor::desktop

#pragma once
// The keys of GridPresenter's window: most are reported to the desktop program, which
// acts on them as on the same keys in its "Playback" tab; F (full screen) is the
// window's own.

#include <optional>

#include "ipc/presenter_protocol.h"

namespace quiltor {

struct WindowKey {
    std::optional<ipc::PresenterKey> reported;
    bool fullScreen = false;
};

// By the code cv::waitKeyEx gives: a character's code, else the X key symbol (the
// arrows). Any other key does nothing.
WindowKey WindowKeyOf(int code);

}  // namespace quiltor

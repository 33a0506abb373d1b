#pragma once
// GridPresenter's side of the mailbox: the single-instance marker and both blocks,
// created at start and removed when the presenter ends.

#include <string>

#include "ipc/instance_marker.h"
#include "ipc/ipc_result.h"
#include "ipc/presenter_protocol.h"
#include "ipc/shared_block.h"

namespace quiltor::ipc {

class PresenterMailbox {
public:
    // Fails with Taken when another presenter is running.
    static IpcResult<PresenterMailbox> create();

    // The command block's text (at most 999 bytes, up to its terminator).
    std::string poll() const;
    // The text as it stands, without waiting for a writer to finish: enough to see that
    // it changed. Safe from a second thread while the first is not polling.
    std::string peek() const;
    // Replaces the text with "OK".
    void acknowledge();
    // Writes the position text; the click text is left as it is.
    void writePosition(long step, long stepCount);
    // Writes the position text and the click text at once; the key text is left as it is.
    void writeClick(long step, long stepCount, double seconds, int eventCode);
    // Adds a key to the key text (when it fits); the rest is left as it is.
    void writeKey(PresenterKey key);

private:
    PresenterMailbox(InstanceMarker marker, SharedBlock command, SharedBlock result, BlockMapping commandView,
                     BlockMapping resultView);

    // Destroyed in reverse: views, then blocks, and the marker last.
    InstanceMarker marker_;
    SharedBlock command_;
    SharedBlock result_;
    BlockMapping commandView_;
    BlockMapping resultView_;
    mutable std::string lastPolled_;  // the last settled text, seen again without waiting
};

}  // namespace quiltor::ipc

/*
 * Forwards the presenter channel's three calls to the ipc mailbox functions: the running test
 * checks the presenter's instance marker, Send uses the timing given at construction, and Read
 * passes the position flag on.
 */
#include "mainwindow/logic/presenter_channel.h"

#include "ipc/instance_marker.h"
#include "ipc/presenter_protocol.h"

namespace quiltor::desktop {

bool MailboxChannel::IsRunning() { return ipc::InstanceMarker::isHeld(ipc::kPresenterMarkerName); }

int MailboxChannel::Send(const std::string& text) {
    std::string reply;  // answers are not interpreted: only the code counts
    return ipc::SendPresenterCommand(text, reply, timing_);
}

std::optional<ipc::PresenterReading> MailboxChannel::Read(bool readPosition) {
    return ipc::ReadPresenterResult(readPosition);
}

}  // namespace quiltor::desktop

#pragma once
// The presenter mailbox as the presenter link uses it: the running test, the send of
// one command and the reading of the result block. MailboxChannel is the real one;
// tests put a recorder in its place.

#include <optional>
#include <string>

#include "ipc/presenter_client.h"

namespace quiltor::desktop {

class PresenterChannel {
public:
    virtual ~PresenterChannel() = default;
    // The mutex "GRID_PRESENTER" exists: a GridPresenter runs.
    virtual bool IsRunning() = 0;
    // Blocks until written (and acknowledged, except "play" and "exit"); the codes of
    // SendPresenterCommand.
    virtual int Send(const std::string& text) = 0;
    // The result block, a waiting pick taken off it; nothing when it cannot be read.
    virtual std::optional<ipc::PresenterReading> Read(bool readPosition) = 0;
};

class MailboxChannel final : public PresenterChannel {
public:
    explicit MailboxChannel(ipc::SendTiming timing = {}) : timing_(timing) {}
    bool IsRunning() override;
    int Send(const std::string& text) override;
    std::optional<ipc::PresenterReading> Read(bool readPosition) override;

private:
    ipc::SendTiming timing_;
};

}  // namespace quiltor::desktop

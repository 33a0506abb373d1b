#pragma once
// The player window's link to its own PixelPump (tag "QLMX2", the short wait profile),
// behind a small interface so that the player's steps are tested without a process.

#include <QString>
#include <optional>
#include <string>

#include "ipc/shared_block.h"
#include "mainwindow/logic/pixel_pump_link.h"  // kPlayerLinkTag

namespace quiltor::desktop {

class FrameLink {
public:
    virtual ~FrameLink() = default;
    // Starts PixelPump when it is not running and waits until it takes commands; false
    // when it did not come up.
    virtual bool EnsureRunning() = 0;
    // One command and its answer: 0, or -1 without a pump, -2 without an answer in time.
    virtual int Send(const std::string& command, std::string& result) = 0;

    enum class FrameResult { Ready, NoArea, MapError };
    // The frame last read, `bytes` long, where it lies in the data area; valid until
    // the next command.
    virtual FrameResult MapFrame(std::size_t bytes, const unsigned char*& pixels) = 0;
};

// The real link: PixelPump from the program's folder, started detached with the tag.
class PixelPumpPlayerLink final : public FrameLink {
public:
    explicit PixelPumpPlayerLink(QString programDirectory) : programDirectory_(std::move(programDirectory)) {}
    bool EnsureRunning() override;
    int Send(const std::string& command, std::string& result) override;
    FrameResult MapFrame(std::size_t bytes, const unsigned char*& pixels) override;

private:
    QString programDirectory_;
    bool justStarted_ = false;
    bool firstReadAfterOpen_ = false;
    bool toldToExit_ = false;  // a pump told "exit" may still hold its names for a moment
    // The data area stays mapped from frame to frame of one video: mapping 6 MB anew for
    // every frame of a 1080p video would cost more than the copy it feeds.
    std::optional<ipc::SharedBlock> dataArea_;
    ipc::BlockMapping dataView_;
};

}  // namespace quiltor::desktop

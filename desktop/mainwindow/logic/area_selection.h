#pragma once
// AreaSelection: the stretch of the selected video that the table plays (begin, end,
// current frame) and the main PixelPump link's reader state with its picture. Open
// and ReadFrame are called from the window's thread and from the thumbnail reader.

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "mainwindow/logic/message_sink.h"
#include "mainwindow/logic/picture24.h"
#include "mainwindow/logic/pixel_pump_link.h"

namespace quiltor::desktop {

// Result codes of ReadFrame.
inline constexpr int kReadDone = 0;         // the frame is in Picture (or the data area was missing)
inline constexpr int kReadFailed = 1;       // PixelPump answered with a failure text
inline constexpr int kReadNotOpened = 2;    // no video has been opened
inline constexpr int kReadBusy = 3;         // another read is under way
inline constexpr int kReadNotRunning = -1;  // PixelPump is not running
inline constexpr int kReadNoAnswer = -2;    // no answer in time

class AreaSelection {
public:
    AreaSelection(PixelPumpLink& link, MessageSink& messages);

    // Opens the video on the link, starting PixelPump first when it is not running.
    // A failure shows "Error code: " + n and leaves everything as it was. Returns n.
    int Open(const std::string& path);
    // Reads one frame into Picture; one of the codes above.
    int ReadFrame(int frame);

    // Takes the video description "width height frames fps" of a successful open:
    // a number missing from the text keeps its field; the selection becomes the whole
    // video with the current frame in its middle.
    void AcceptDescription(std::string_view description);

    int FrameCount() const { return frameCount_; }
    int BeginFrame() const { return beginFrame_; }
    int EndFrame() const { return endFrame_; }
    int CurrentFrame() const { return currentFrame_; }
    bool Opened() const { return opened_; }
    bool Busy() const { return busy_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    double Fps() const { return fps_; }
    // A copy of the last frame read, taken without waiting for a read under way.
    Picture24 Picture() const;

    void SetBegin(int frame) { beginFrame_ = frame; }
    void SetEnd(int frame) { endFrame_ = frame; }
    void SetCurrent(int frame) { currentFrame_ = frame; }

    PixelPumpLink& Link() { return link_; }

private:
    struct ReadOutcome {
        int code = kReadDone;
        std::string message;  // shown on the caller's thread, after the exchange
    };
    ReadOutcome Exchange(int frame);

    PixelPumpLink& link_;
    MessageSink& messages_;
    std::atomic<int> frameCount_{0};
    std::atomic<int> beginFrame_{0};
    std::atomic<int> endFrame_{0};
    std::atomic<int> currentFrame_{0};
    std::atomic<bool> opened_{false};
    std::atomic<bool> busy_{false};
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    std::atomic<double> fps_{0};
    mutable std::mutex pictureLock_;  // held only while rows are copied in or out
    Picture24 picture_{10, 10};
};

}  // namespace quiltor::desktop

/*
 * Holds the selected video's description, its stretch and the last frame read over the PixelPump
 * link. Open sends "open path", and only a zero code passes the answer to AcceptDescription, which
 * resets the stretch to the whole video. ReadFrame sends "read frame 1" through the link's
 * exchange, then copies the mapped data area into the picture under pictureLock_. The busy flag
 * turns away a second ReadFrame while one runs, and any message is shown only after the exchange
 * has returned.
 */
#include "mainwindow/logic/area_selection.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <new>
#include <vector>


namespace quiltor::desktop {

namespace {

// One conversion of a scan: blanks, then a number in the "C" form, whatever the
// process's locale. False, and `value` unchanged, when no number follows.
template <typename Number>
bool ScanNumber(std::string_view text, std::size_t& pos, Number& value) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    const char* first = text.data() + pos;
    const char* const last = text.data() + text.size();
    // std::from_chars does not accept a leading '+', which a scan would, so it is skipped here.
    if (first != last && *first == '+') ++first;
    Number read{};
    const auto r = std::from_chars(first, last, read);
    if (r.ec != std::errc()) return false;
    value = read;
    // pos moves past the number, so the next ScanNumber continues from there.
    pos = static_cast<std::size_t>(r.ptr - text.data());
    return true;
}

}  // namespace

AreaSelection::AreaSelection(PixelPumpLink& link, MessageSink& messages) : link_(link), messages_(messages) {}

int AreaSelection::Open(const std::string& path) {
    link_.EnsureRunning();
    std::string result;
    const std::string command = "open " + path;
    // The send runs on the link's helper thread under its lock; result receives PixelPump's answer
    // text.
    const int code = link_.RunExchange([&] { return link_.SendCommand(command, result); });
    if (code != 0) {
        messages_.ShowMessage("Error code: " + std::to_string(code));
        return code;
    }
    AcceptDescription(result);
    return code;
}

void AreaSelection::AcceptDescription(std::string_view description) {
    // As a scan of "%d %d %li %lf" does: the fields up to the first unreadable one.
    std::size_t pos = 0;
    // Example: the text "640 480" sets width and height, while frames and fps keep their earlier
    // values.
    int width = width_, height = height_, frames = frameCount_;
    double fps = fps_;
    if (ScanNumber(description, pos, width) && ScanNumber(description, pos, height) &&
        ScanNumber(description, pos, frames))
        ScanNumber(description, pos, fps);
    width_ = width;
    height_ = height;
    frameCount_ = frames;
    fps_ = fps;

    opened_ = true;
    {
        std::lock_guard<std::mutex> hold(pictureLock_);
        // The picture takes the new size before any read, so Exchange's RowBytes check matches the
        // incoming rows.
        picture_.Resize(width_, height_);
    }
    beginFrame_ = 0;
    // A video with 0 frames gives end -1 and current frame 0.
    endFrame_ = frameCount_ - 1;
    currentFrame_ = frameCount_ / 2;
    busy_ = false;
}

int AreaSelection::ReadFrame(int frame) {
    if (!opened_) return kReadNotOpened;
    // exchange returns the earlier flag: a caller arriving while a read runs gets kReadBusy
    // without touching the link.
    if (busy_.exchange(true)) return kReadBusy;
    const ReadOutcome outcome = link_.RunExchange([&] { return Exchange(frame); });
    busy_ = false;
    if (!outcome.message.empty()) messages_.ShowMessage(outcome.message);
    return outcome.code;
}

AreaSelection::ReadOutcome AreaSelection::Exchange(int frame) {
    std::string result;
    const int code = link_.SendCommand("read " + std::to_string(frame) + " 1", result);
    if (code != 0) return {code, {}};
    // A successful read answers with empty text; any text counts as failure.
    if (!result.empty()) return {kReadFailed, {}};

    // The size is loaded once, so bytes and rowBytes agree; a picture resized meanwhile fails the
    // RowBytes check below.
    const int width = width_;
    const int height = height_;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    const unsigned char* pixels = nullptr;
    switch (link_.MapFrame(bytes, pixels)) {
        case FrameLink::FrameResult::NoArea:
            return {kReadDone, {}};  // no data area: the picture stays as it was
        case FrameLink::FrameResult::MapError:
            return {kReadDone, "Map error"};
        case FrameLink::FrameResult::Ready:
            break;
    }
    // The frame is copied out of the mapped area before the picture lock is taken, so Picture()
    // waits only for the row copy.
    std::vector<unsigned char> copy;
    try {
        copy.resize(bytes);
    } catch (const std::bad_alloc&) {
        return {kReadDone, "Copy memory error"};
    }
    std::memcpy(copy.data(), pixels, bytes);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::lock_guard<std::mutex> hold(pictureLock_);
    for (int r = 0; r < height; ++r) {
        unsigned char* row = picture_.Row(r);
        // A row past the picture's height or of another width ends the copy with a message; rows
        // already copied stay.
        if (!row || picture_.RowBytes() != rowBytes)
            return {kReadDone, "ScanLine error: " + std::to_string(r) + " " + std::to_string(height)};
        std::memcpy(row, copy.data() + rowBytes * static_cast<std::size_t>(r), rowBytes);
    }
    return {kReadDone, {}};
}

Picture24 AreaSelection::Picture() const {
    std::lock_guard<std::mutex> hold(pictureLock_);
    // The copy is taken under the lock, so it never catches a row copy midway.
    return picture_;
}

}  // namespace quiltor::desktop

/*
 * Pure arithmetic behind the area commands: it places the blue bar and the thumbnails in pixels,
 * builds the frame captions, and computes the ranges that Backward, Forward, the minute selections
 * and a zoom pick produce. None of these functions keeps state; each takes the geometry, frame
 * counts or rates it needs as arguments, so callers decide every order of use.
 */
#include "mainwindow/logic/area_rules.h"

#include <cstdint>

#include "common/text.h"

namespace quiltor::desktop {

PixelRect BlueBar(const TrackGeometry& track, int maximum, int selectionStart, int selectionEnd) {
    // Example: a track 222 pixels wide gives length 200; with maximum 99 and selection 0..49 the
    // bar starts at track.left + 11 and is 200*50/99 = 101 pixels wide.
    const std::int64_t length = track.width - 2 * kTrackInset;
    PixelRect bar;
    bar.top = track.top + track.height;
    bar.height = kBlueBarHeight;
    // Dividing by a maximum of 0 is avoided here by covering the whole single-frame track.
    if (maximum == 0) {
        bar.left = track.left + kTrackInset;
        bar.width = static_cast<int>(length);
        return bar;
    }
    // 64-bit products: a long video times a wide track overflows 32 bits.
    bar.left = static_cast<int>(length * selectionStart / maximum) + track.left + kTrackInset;
    // The inclusive end counts E itself, so a one-frame selection S..S is still length/maximum
    // pixels wide.
    bar.width = static_cast<int>(length * (static_cast<std::int64_t>(selectionEnd) - selectionStart + 1) / maximum);
    return bar;
}

PixelRect FitCentred(int width, int height, int boxWidth, int boxHeight) {
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0) return {};
    PixelRect fit;
    // Compared as products, so no rounding decides which side fills the box.
    if (static_cast<std::int64_t>(boxWidth) * height <= static_cast<std::int64_t>(boxHeight) * width) {
        // Example: a 1920x1080 picture in a 160x120 box: 160*1080 = 172800 <= 120*1920 = 230400,
        // so the width fills the box, giving 160x90 at top (120-90)/2 = 15.
        fit.width = boxWidth;
        fit.height = static_cast<int>(static_cast<std::int64_t>(boxWidth) * height / width);
    } else {
        fit.height = boxHeight;
        fit.width = static_cast<int>(static_cast<std::int64_t>(boxHeight) * width / height);
    }
    fit.left = (boxWidth - fit.width) / 2;
    fit.top = (boxHeight - fit.height) / 2;
    return fit;
}

std::string FrameLabel(std::string_view prefix, int frame, double fps) {
    // Seconds are truncated: frame 80 at 25 fps gives 3.2, shown as 3 seconds.
    const std::int64_t seconds = fps > 0 ? static_cast<std::int64_t>(frame / fps) : 0;
    return std::string(prefix) + std::to_string(frame) + "] " + FormatDuration(seconds);
}

std::optional<FrameRange> ShiftBackward(const FrameRange& range) {
    if (range.begin <= 0) return std::nullopt;
    const int length = range.end - range.begin + 1;
    // Example: range 3..12 has length 10, but begin 3 is nearer, so it moves by 3 to 0..9.
    const int shift = range.begin < length ? range.begin : length;
    return FrameRange{range.begin - shift, range.end - shift};
}

std::optional<FrameRange> ShiftForward(const FrameRange& range, int frameCount) {
    if (range.end >= frameCount - 1) return std::nullopt;
    int length = range.end - range.begin + 1;
    // Example: 100 frames and range 80..94 (length 15): 94 + 15 = 109 >= 100, so the shift becomes
    // 100 - 94 - 1 = 5 and the range 85..99.
    if (range.end + length >= frameCount) length = frameCount - range.end - 1;
    return FrameRange{range.begin + length, range.end + length};
}

int MinutesEnd(int position, double fps, int minutes, int frameCount) {
    // Example: position 1000 at 25 fps for 5 minutes ends at 1000 + 7500 = 8500, or at the last
    // frame when the video is shorter.
    const double end = fps * minutes * 60 + position;
    if (end >= frameCount) return frameCount - 1;
    return static_cast<int>(end);
}

FrameRange ZoomIn(const FrameRange& area, double pickSeconds, double fps, int frameCount, int cells, int blocks) {
    // span is how many area frames each of the cells*blocks slots covers; k is the slot holding
    // the picked frame. Example: area 0..999, 10 cells, 2 blocks gives span 50; a pick at 12 s at
    // 25 fps is frame 300, k = 6, range 300..350.
    const double span = static_cast<double>(area.end - area.begin + 1) / (static_cast<double>(cells) * blocks);
    const auto frame = static_cast<std::int64_t>(pickSeconds * fps);
    const auto k = static_cast<std::int64_t>(static_cast<double>(frame - area.begin) / span);
    auto end = static_cast<std::int64_t>(area.begin + static_cast<double>(k + 1) * span);
    if (end >= frameCount) end = frameCount - 1;
    auto begin = static_cast<std::int64_t>(area.begin + static_cast<double>(k) * span);
    if (begin < 0) begin = 0;
    return FrameRange{static_cast<int>(begin), static_cast<int>(end)};
}

std::string RangeText(const FrameRange& range) { return std::to_string(range.begin) + " " + std::to_string(range.end); }

FrameRange ParseRangeText(std::string_view text) {
    const std::size_t blank = text.find(' ');
    FrameRange range;
    range.begin = ParseLeadingInt(text.substr(0, blank));
    // Text with no blank reads only the begin and leaves the end 0.
    range.end = blank == std::string_view::npos ? 0 : ParseLeadingInt(text.substr(blank + 1));
    return range;
}

}  // namespace quiltor::desktop

#pragma once
// The arithmetic of the area selection: the blue bar under the track bar, the frame
// labels, the moves of the range and the zoom into a picked cell.

#include <optional>
#include <string>
#include <string_view>

namespace quiltor::desktop {

struct FrameRange {
    int begin = 0;
    int end = 0;  // inclusive
    bool operator==(const FrameRange&) const = default;
};

// A rectangle in pixels of its parent.
struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};
// The track bar's rectangle in its parent.
using TrackGeometry = PixelRect;
inline constexpr int kBlueBarHeight = 6;
// The track's ends lie 11 pixels inside the bar's edges.
inline constexpr int kTrackInset = 11;

// The bar under the selection S..E of a track bar with maximum M: left
// L*S/M + left + 11 and width L*(E-S+1)/M with L = width - 22, multiplied first and
// truncated. A track with maximum 0 (one frame) is covered whole.
PixelRect BlueBar(const TrackGeometry& track, int maximum, int selectionStart, int selectionEnd);

// Where a thumbnail of width x height is drawn in a box: as large as fits, its
// proportions kept, centred. Empty when either has no area.
PixelRect FitCentred(int width, int height, int boxWidth, int boxHeight);

// prefix + frame + "] " + FormatDuration of the frame's whole seconds at `fps`
// (0 seconds when the rate is unknown).
std::string FrameLabel(std::string_view prefix, int frame, double fps);
inline constexpr std::string_view kBeginPrefix = "Begin: [";
inline constexpr std::string_view kCurrentPrefix = "Current: [";
inline constexpr std::string_view kEndPrefix = "End: [";

// "Backward": back by the range's own length, or to frame 0 when that is nearer;
// nothing when the range starts at 0.
std::optional<FrameRange> ShiftBackward(const FrameRange& range);
// "Forward": on by the range's length, no further than the last frame; nothing when
// the range already ends at the last frame.
std::optional<FrameRange> ShiftForward(const FrameRange& range, int frameCount);
// The end of an m-minute stretch from `position` at `fps`, within the video.
int MinutesEnd(int position, double fps, int minutes, int frameCount);

// The part of `area` shown by the cell that played the source time `pickSeconds`, on
// a table of `cells` cells with `blocks` blocks.
FrameRange ZoomIn(const FrameRange& area, double pickSeconds, double fps, int frameCount, int cells, int blocks);

// The zoom history keeps ranges as the texts "B E".
std::string RangeText(const FrameRange& range);
FrameRange ParseRangeText(std::string_view text);

}  // namespace quiltor::desktop

#pragma once
// The commands of the "Area selection" group without its widgets: the track bar
// change, "Set begin", "Set end", "Select all", "Backward", "Forward", "To the
// begining", "To the end", the minute selections and the drawing of the range.
// The window implements AreaView; its track bar's change handler calls
// TrackPositionChanged.

#include <string>

#include "mainwindow/logic/area_rules.h"
#include "mainwindow/logic/area_selection.h"

namespace quiltor::desktop {

enum class Thumbnail { Begin, Current, End };

class AreaView {
public:
    virtual ~AreaView() = default;
    // The area track bar (minimum 0).
    virtual int TrackMaximum() const = 0;
    virtual void SetTrackMaximum(int maximum) = 0;
    virtual int TrackPosition() const = 0;
    // A change of position makes the window call AreaControl::TrackPositionChanged.
    virtual void SetTrackPosition(int position) = 0;
    virtual int SelectionStart() const = 0;
    virtual int SelectionEnd() const = 0;
    virtual void SetSelectionStart(int frame) = 0;
    virtual void SetSelectionEnd(int frame) = 0;
    virtual TrackGeometry TrackBarGeometry() const = 0;
    virtual void RepaintTrackBar() = 0;
    // The blue bar: shown at `bar` and repainted, or hidden.
    virtual void ShowBlueBar(const PixelRect& bar) = 0;
    virtual void HideBlueBar() = 0;
    // Copies the picture into the thumbnail (scaled to fit, proportions kept,
    // centred) and repaints it at once.
    virtual void ShowThumbnail(Thumbnail which, const Picture24& picture) = 0;
    // The caption of the thumbnail's group: "Begin: [..", "Current: [..", "End: [..".
    virtual void SetThumbnailCaption(Thumbnail which, const std::string& caption) = 0;
};

// What the area commands need of the table's playback.
class TablePlayback {
public:
    virtual ~TablePlayback() = default;
    virtual void PauseTable() = 0;
    // Clears the paused flag, sets the output slider to 0 without seeking, then plays
    // (which sends the new begin and end).
    virtual void RestartPlayback() = 0;
};

class AreaControl {
public:
    AreaControl(AreaSelection& area, AreaView& view);
    void SetTablePlayback(TablePlayback* playback) { playback_ = playback; }

    // After the file list has read a new file's information: the track bar gets
    // maximum frames - 1 and position frames / 2, and "Select all" runs. The caller
    // then wakes ReadAreaImages.
    void FileInfoRead(int frames, double fps);
    bool FileInfoKnown() const { return fileInfoKnown_; }

    void TrackPositionChanged();
    void ShowAreaSelection();

    void SetBegin();    // "Set begin"
    void SetEnd();      // "Set end"
    void SelectAll();   // "Select all"
    void Backward();    // "Backward"
    void Forward();     // "Forward"
    void ToTheBeginning();  // "To the begining"
    void ToTheEnd();        // "To the end"
    void SelectMinutes(int minutes);  // "Select 5 minutes" .. "Select 30 minutes"

    void ShowBeginFrame() { Show(Thumbnail::Begin); }
    void ShowCurrentFrame() { Show(Thumbnail::Current); }
    void ShowEndFrame() { Show(Thumbnail::End); }

    // A new range chosen by a pick in the table: stored, its three frames read and
    // shown, the track bar's selection and position set and the range drawn.
    void ApplyArea(const FrameRange& range);

    AreaSelection& Selection() { return area_; }

private:
    void Show(Thumbnail which);
    void ReadAndShow(int frame, Thumbnail which);
    void MoveRange(const FrameRange& range);

    AreaSelection& area_;
    AreaView& view_;
    TablePlayback* playback_ = nullptr;
    bool fileInfoKnown_ = false;
    double fileFps_ = 0;  // of the file information; the labels use it
};

}  // namespace quiltor::desktop

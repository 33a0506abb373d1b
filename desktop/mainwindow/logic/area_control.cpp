/*
 * Keeps AreaSelection and AreaView in step. Most commands do nothing until FileInfoRead has run.
 * Each command sets the frame in the area, mirrors it to the view's marks, reads and shows the
 * matching thumbnail, and then ends with ShowAreaSelection, which draws the blue bar and the three
 * captions again. When playback is set, a move of the range pauses the table first and restarts
 * playback afterwards.
 */
#include "mainwindow/logic/area_control.h"

namespace quiltor::desktop {

AreaControl::AreaControl(AreaSelection& area, AreaView& view) : area_(area), view_(view) {}

void AreaControl::FileInfoRead(int frames, double fps) {
    fileFps_ = fps;
    // For example, a file of 100 frames gives a track maximum of 99 and a start position of 50.
    view_.SetTrackMaximum(frames - 1);
    view_.SetTrackPosition(frames / 2);
    // The flag is set before SelectAll, which does nothing while it is false.
    fileInfoKnown_ = true;
    SelectAll();
}

void AreaControl::Show(Thumbnail which) { view_.ShowThumbnail(which, area_.Picture()); }

void AreaControl::ReadAndShow(int frame, Thumbnail which) {
    area_.ReadFrame(frame);  // a failed read leaves the thumbnail as Picture holds it
    Show(which);
}

void AreaControl::TrackPositionChanged() {
    // Track moves made before a file's info is read are ignored.
    if (!fileInfoKnown_) return;
    const int position = view_.TrackPosition();
    area_.SetCurrent(position);
    ReadAndShow(position, Thumbnail::Current);
    view_.SetThumbnailCaption(Thumbnail::Current, FrameLabel(kCurrentPrefix, position, fileFps_));
}

void AreaControl::ShowAreaSelection() {
    if (!fileInfoKnown_) {
        view_.HideBlueBar();
        return;
    }
    // The track bar is repainted first, so its marks match the start and end that are read back
    // just after.
    view_.RepaintTrackBar();
    const int start = view_.SelectionStart();
    const int end = view_.SelectionEnd();
    view_.ShowBlueBar(BlueBar(view_.TrackBarGeometry(), view_.TrackMaximum(), start, end));
    view_.SetThumbnailCaption(Thumbnail::Begin, FrameLabel(kBeginPrefix, start, fileFps_));
    view_.SetThumbnailCaption(Thumbnail::Current, FrameLabel(kCurrentPrefix, view_.TrackPosition(), fileFps_));
    view_.SetThumbnailCaption(Thumbnail::End, FrameLabel(kEndPrefix, end, fileFps_));
}

void AreaControl::SetBegin() {
    if (!fileInfoKnown_) return;
    const int position = view_.TrackPosition();
    // A begin past the end moves the end to the last frame, so begin never follows end. For
    // example, with the end at 40 and the position at 60, the end becomes the track maximum.
    if (view_.SelectionEnd() < position) {
        const int end = view_.TrackMaximum();
        area_.SetEnd(end);
        view_.SetSelectionEnd(end);
        ReadAndShow(end, Thumbnail::End);
    }
    area_.SetBegin(position);
    view_.SetSelectionStart(position);
    ReadAndShow(position, Thumbnail::Begin);
    ShowAreaSelection();
}

void AreaControl::SetEnd() {
    if (!fileInfoKnown_) return;
    const int position = view_.TrackPosition();
    // An end before the begin moves the begin to frame 0, so the range stays ordered.
    if (position < view_.SelectionStart()) {
        area_.SetBegin(0);
        view_.SetSelectionStart(0);
        ReadAndShow(0, Thumbnail::Begin);
    }
    area_.SetEnd(position);
    view_.SetSelectionEnd(position);
    ReadAndShow(position, Thumbnail::End);
    ShowAreaSelection();
}

void AreaControl::SelectAll() {
    if (!fileInfoKnown_) return;
    area_.SetBegin(0);
    view_.SetSelectionStart(0);
    ReadAndShow(0, Thumbnail::Begin);
    const int end = view_.TrackMaximum();
    area_.SetEnd(end);
    view_.SetSelectionEnd(end);
    ReadAndShow(end, Thumbnail::End);
    ShowAreaSelection();
}

void AreaControl::MoveRange(const FrameRange& range) {
    area_.SetBegin(range.begin);
    area_.SetEnd(range.end);
    view_.SetSelectionStart(range.begin);
    view_.SetSelectionEnd(range.end);
    ReadAndShow(range.begin, Thumbnail::Begin);
    ReadAndShow(range.end, Thumbnail::End);
    ShowAreaSelection();
    // MoveRange runs its steps without checking fileInfoKnown_, so Backward and Forward check it
    // first.
    if (playback_) playback_->RestartPlayback();
}

void AreaControl::Backward() {
    if (!fileInfoKnown_) return;
    const auto moved = ShiftBackward({area_.BeginFrame(), area_.EndFrame()});
    // When the range cannot shift, nothing changes and playback is left as it is.
    if (!moved) return;
    if (playback_) playback_->PauseTable();
    MoveRange(*moved);
}

void AreaControl::Forward() {
    if (!fileInfoKnown_) return;
    const auto moved = ShiftForward({area_.BeginFrame(), area_.EndFrame()}, area_.FrameCount());
    if (!moved) return;
    if (playback_) playback_->PauseTable();
    MoveRange(*moved);
}

void AreaControl::ToTheBeginning() { view_.SetTrackPosition(0); }

void AreaControl::ToTheEnd() { view_.SetTrackPosition(view_.TrackMaximum()); }

void AreaControl::SelectMinutes(int minutes) {
    if (!fileInfoKnown_) return;
    if (playback_) playback_->PauseTable();
    const int position = view_.TrackPosition();
    area_.SetBegin(position);
    view_.SetSelectionStart(position);
    ReadAndShow(position, Thumbnail::Begin);
    // MinutesEnd gives the end frame from the begin, the frame rate, the minutes and the frame
    // count.
    const int end = MinutesEnd(position, area_.Fps(), minutes, area_.FrameCount());
    area_.SetEnd(end);
    view_.SetSelectionEnd(end);
    ReadAndShow(end, Thumbnail::End);
    ShowAreaSelection();
    if (playback_) playback_->RestartPlayback();
}

void AreaControl::ApplyArea(const FrameRange& range) {
    area_.SetBegin(range.begin);
    area_.SetEnd(range.end);
    // ApplyArea does not check fileInfoKnown_, and it shows its thumbnails through the Show*Frame
    // methods rather than ReadAndShow.
    area_.ReadFrame(range.begin);
    ShowBeginFrame();
    area_.ReadFrame(range.end);
    ShowEndFrame();
    // The current frame is the middle of the range, rounded down. For example, 10..31 gives 20.
    const int current = (range.begin + range.end) / 2;
    area_.SetCurrent(current);
    area_.ReadFrame(current);
    ShowCurrentFrame();
    view_.SetSelectionStart(range.begin);
    view_.SetSelectionEnd(range.end);
    view_.SetTrackPosition(current);
    ShowAreaSelection();
}

}  // namespace quiltor::desktop

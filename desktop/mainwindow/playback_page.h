#pragma once
// The "Playback" tab: the area selection (three thumbnail groups, the area track bar
// TrackBar1 and the area buttons) over the output frames (TrackBar2 and the play buttons).
// The buttons trigger the shared actions; the page itself keeps the thumbnail groups as
// wide as the resize rule says. It is the area selection's view: the area commands
// draw the thumbnails, captions, selection marks and blue bar through AreaView.

#include <QWidget>
#include <array>

#include "mainwindow/logic/area_control.h"

class QGroupBox;
class QSlider;

namespace quiltor::desktop {

struct MainActions;

// Each of the three thumbnail groups is a third of the button panel under them, less 6.
int ThumbnailGroupWidth(int buttonPanelWidth);

class AreaTrackBar;
class BlueBarWidget;
class ThumbnailLabel;

class PlaybackPage : public QWidget, public AreaView {
    Q_OBJECT
public:
    explicit PlaybackPage(const MainActions& actions, QWidget* parent = nullptr);

    QSlider* AreaSlider() const;
    QSlider* OutputTrackBar() const { return outputTrackBar_; }
    QGroupBox* OutputGroup() const { return outputGroup_; }
    // Begin, current and end frame.
    QGroupBox* ThumbnailGroup(int i) const { return thumbnailGroups_[i]; }
    ThumbnailLabel* ThumbnailPicture(Thumbnail which) const { return thumbnails_[static_cast<int>(which)]; }
    QWidget* BlueBarShape() const;

    // AreaView
    int TrackMaximum() const override;
    void SetTrackMaximum(int maximum) override;
    int TrackPosition() const override;
    void SetTrackPosition(int position) override;
    int SelectionStart() const override;
    int SelectionEnd() const override;
    void SetSelectionStart(int frame) override;
    void SetSelectionEnd(int frame) override;
    TrackGeometry TrackBarGeometry() const override;
    void RepaintTrackBar() override;
    void ShowBlueBar(const PixelRect& bar) override;
    void HideBlueBar() override;
    void ShowThumbnail(Thumbnail which, const Picture24& picture) override;
    void SetThumbnailCaption(Thumbnail which, const std::string& caption) override;

signals:
    // The thumbnail groups changed width: the area selection is drawn again.
    void thumbnailsResized();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void redrawWhenLaidOut();

    // Begin, current, end: in the order of Thumbnail.
    std::array<QGroupBox*, 3> thumbnailGroups_{};
    std::array<ThumbnailLabel*, 3> thumbnails_{};
    AreaTrackBar* areaTrackBar_ = nullptr;
    BlueBarWidget* blueBar_ = nullptr;
    QWidget* areaButtonPanel_ = nullptr;
    QGroupBox* outputGroup_ = nullptr;
    QSlider* outputTrackBar_ = nullptr;
    bool redrawPending_ = false;
};

}  // namespace quiltor::desktop

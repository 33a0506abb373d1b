#pragma once
// The "Playback" tab: the area selection (three thumbnail groups, the area track bar
// TrackBar1 and the area buttons) over the output frames (TrackBar2 and the play buttons).
// The buttons trigger the shared actions; the page itself keeps the thumbnail groups as
// wide as the resize rule says.

#include <QWidget>
#include <array>

class QGroupBox;
class QSlider;

namespace quiltor::desktop {

struct MainActions;

// Each of the three thumbnail groups is a third of the button panel under them, less 6.
int ThumbnailGroupWidth(int buttonPanelWidth);

class PlaybackPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaybackPage(const MainActions& actions, QWidget* parent = nullptr);

    // After a selection step: the area track bar spans the file's frames and stands in the middle.
    void ShowFrameCount(int frames);

    QSlider* AreaTrackBar() const { return areaTrackBar_; }
    QSlider* OutputTrackBar() const { return outputTrackBar_; }
    QGroupBox* OutputGroup() const { return outputGroup_; }
    // Begin, current and end frame.
    QGroupBox* ThumbnailGroup(int i) const { return thumbnailGroups_[i]; }

signals:
    // The thumbnail groups changed width: the area selection is drawn again.
    void thumbnailsResized();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::array<QGroupBox*, 3> thumbnailGroups_{};
    QSlider* areaTrackBar_ = nullptr;
    QWidget* areaButtonPanel_ = nullptr;
    QGroupBox* outputGroup_ = nullptr;
    QSlider* outputTrackBar_ = nullptr;
};

}  // namespace quiltor::desktop

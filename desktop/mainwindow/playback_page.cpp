/*
 * Builds the Playback tab's widgets and acts as the area selection's view. The AreaView methods
 * read and set the area track bar and its selection marks, show the thumbnail pictures and
 * captions, and place the blue bar, which sits outside the layout. Each button is made from a
 * shared action, so clicking it does the same as triggering that action. The page watches the area
 * button panel and the area track bar. A resize or move of either posts a single queued
 * thumbnailsResized signal, and the area selection redraws when it receives it.
 */
#include "mainwindow/playback_page.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "mainwindow/area_widgets.h"
#include "mainwindow/controls.h"
#include "mainwindow/main_actions.h"
#include "mainwindow/picture_image.h"
#include "settings/player_settings.h"

namespace quiltor::desktop {

// Example: a 606-pixel panel gives 606 / 3 - 6 = 196 for each group; any panel narrower than 21
// pixels gives 0 instead of a negative width.
int ThumbnailGroupWidth(int buttonPanelWidth) { return std::max(0, buttonPanelWidth / 3 - 6); }

namespace {

// Buttons named after their caption without blanks: "Set begin" is SetbeginButton.
QPushButton* ButtonFor(QWidget* parent, QAction* action) {
    // Each text() call returns its own copy, so stripping blanks for the object name leaves the
    // button's caption untouched.
    return MakeCommandButton(parent, action, action->text(), action->text().remove(' ') + "Button");
}

}  // namespace

// Every control gets an object name so that it can be found with findChild, which is how the
// settings binding finds its controls.
PlaybackPage::PlaybackPage(const MainActions& actions, QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheetPlayback");
    auto* area = new QGroupBox("Area selection", this);
    area->setObjectName("GroupBoxArea");
    auto* thumbs = new QHBoxLayout;
    const char* captions[3] = {"Begin frame", "Current frame", "End frame"};
    const char* pictures[3] = {"BeginImage", "CurrentImage", "EndImage"};
    // Index i is the Thumbnail value that ShowThumbnail and SetThumbnailCaption cast to int, so
    // begin, current and end must stay in this order in both arrays.
    for (int i = 0; i < 3; ++i) {
        thumbnailGroups_[i] = new QGroupBox(captions[i], area);
        // Blanks are dropped from the name: "Begin frame" becomes BeginframeGroup.
        thumbnailGroups_[i]->setObjectName(QString(captions[i]).remove(' ') + "Group");
        thumbnails_[i] = new ThumbnailLabel(thumbnailGroups_[i]);
        thumbnails_[i]->setObjectName(pictures[i]);
        (new QVBoxLayout(thumbnailGroups_[i]))->addWidget(thumbnails_[i]);
        thumbs->addWidget(thumbnailGroups_[i]);
    }
    areaTrackBar_ = new AreaTrackBar(area);
    areaTrackBar_->setObjectName("TrackBar1");
    // Range 0..0 until SetTrackMaximum widens it for a chosen file.
    areaTrackBar_->setRange(0, 0);
    // Not in the layout: placed under the track bar by the range it shows.
    blueBar_ = new BlueBarWidget(area);
    blueBar_->setObjectName("Shape1");
    blueBar_->hide();
    areaButtonPanel_ = new QWidget(area);
    areaButtonPanel_->setObjectName("AreaButtonPanel");
    auto* areaButtons = new QHBoxLayout(areaButtonPanel_);
    areaButtons->setContentsMargins(0, 0, 0, 0);
    for (QAction* action : {actions.setBegin, actions.setEnd, actions.selectAll, actions.backward, actions.forward})
        areaButtons->addWidget(ButtonFor(areaButtonPanel_, action));
    // The thumbnails follow the panel's width whenever the window changes size.
    areaButtonPanel_->installEventFilter(this);
    areaTrackBar_->installEventFilter(this);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->addLayout(thumbs, 1);
    areaLayout->addWidget(areaTrackBar_);
    areaLayout->addSpacing(kBlueBarHeight);  // room for the blue bar under the track bar
    areaLayout->addWidget(areaButtonPanel_);

    outputGroup_ = new QGroupBox("Output frames", this);
    outputGroup_->setObjectName("GroupBoxOutput");
    outputTrackBar_ = new QSlider(Qt::Horizontal, outputGroup_);
    outputTrackBar_->setObjectName("TrackBar2");
    auto* playButtons = new QHBoxLayout;
    for (QAction* action : {actions.previous, actions.play, actions.pause, actions.stop, actions.next})
        playButtons->addWidget(ButtonFor(outputGroup_, action));
    QStringList paces;
    // One entry per value of kPaces, in the same order, each captioned by PaceCaption.
    for (int pace : kPaces) paces << QString::fromStdString(PaceCaption(pace));
    QComboBox* paceBox = MakeList(outputGroup_, "PaceBox", paces);
    paceBox->setToolTip("Seconds of its stretch each cell plays in a second");
    auto* paceLabel = new QLabel("Pace", outputGroup_);
    paceLabel->setBuddy(paceBox);
    playButtons->addWidget(paceLabel);
    playButtons->addWidget(paceBox);
    auto* outputLayout = new QVBoxLayout(outputGroup_);
    outputLayout->addWidget(outputTrackBar_);
    outputLayout->addLayout(playButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(area, 1);
    layout->addWidget(outputGroup_);

    // Space, the arrows and Esc act while the focus is anywhere in this tab.
    addActions(actions.playbackKeys());
}

QSlider* PlaybackPage::AreaSlider() const { return areaTrackBar_; }
QWidget* PlaybackPage::BlueBarShape() const { return blueBar_; }

int PlaybackPage::TrackMaximum() const { return areaTrackBar_->maximum(); }
// A negative maximum such as -1 is clamped to 0, which keeps the range at 0..0 instead of
// inverting it.
void PlaybackPage::SetTrackMaximum(int maximum) { areaTrackBar_->setRange(0, std::max(0, maximum)); }
int PlaybackPage::TrackPosition() const { return areaTrackBar_->value(); }
// QSlider clamps the value to its range, so a position past the maximum lands on the maximum.
void PlaybackPage::SetTrackPosition(int position) { areaTrackBar_->setValue(position); }
int PlaybackPage::SelectionStart() const { return areaTrackBar_->SelectionStart(); }
int PlaybackPage::SelectionEnd() const { return areaTrackBar_->SelectionEnd(); }
void PlaybackPage::SetSelectionStart(int frame) { areaTrackBar_->SetSelectionStart(frame); }
void PlaybackPage::SetSelectionEnd(int frame) { areaTrackBar_->SetSelectionEnd(frame); }

// geometry() is relative to the parent. The track bar and the blue bar share the area group as
// parent, so the blue bar's rectangle can be worked out from these numbers directly.
TrackGeometry PlaybackPage::TrackBarGeometry() const {
    const QRect g = areaTrackBar_->geometry();
    return {g.left(), g.top(), g.width(), g.height()};
}

// repaint() draws at once instead of queuing an update, so the new marks show before control
// returns.
void PlaybackPage::RepaintTrackBar() { areaTrackBar_->repaint(); }

void PlaybackPage::ShowBlueBar(const PixelRect& bar) {
    // A width of at least 1 keeps a zero-width range visible as a one-pixel mark. The height is
    // always kBlueBarHeight, the same as the spacing left under the track bar.
    blueBar_->setGeometry(bar.left, bar.top, std::max(bar.width, 1), kBlueBarHeight);
    // Raised because the bar overlaps widgets that the layout manages.
    blueBar_->raise();
    blueBar_->show();
    blueBar_->repaint();
}

void PlaybackPage::HideBlueBar() { blueBar_->hide(); }

// which must be begin, current or end, i.e. 0 to 2 as an index.
void PlaybackPage::ShowThumbnail(Thumbnail which, const Picture24& picture) {
    thumbnails_[static_cast<int>(which)]->SetPicture(ToImage(picture));
}

void PlaybackPage::SetThumbnailCaption(Thumbnail which, const std::string& caption) {
    thumbnailGroups_[static_cast<int>(which)]->setTitle(QString::fromStdString(caption));
}

// Always passes the event on to the base class, so the watched widgets still get their resize and
// move events.
bool PlaybackPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == areaButtonPanel_ && event->type() == QEvent::Resize) {
        // All three groups get the same fixed width, worked out from the panel's new width.
        for (QGroupBox* group : thumbnailGroups_) group->setFixedWidth(ThumbnailGroupWidth(areaButtonPanel_->width()));
        redrawWhenLaidOut();
    }
    // The blue bar is placed by the track bar's geometry.
    if (watched == areaTrackBar_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        redrawWhenLaidOut();
    return QWidget::eventFilter(watched, event);
}

// Once the layout has placed every control of the new size, and once for all of them.
void PlaybackPage::redrawWhenLaidOut() {
    // A burst of resize and move events in one round of the event loop posts only one call.
    if (redrawPending_) return;
    redrawPending_ = true;
    // Queued, so the lambda runs only after the current events are done and the layout has applied
    // the new geometry.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before emitting, so a resize set off by a handler of the signal
            // posts a fresh call instead of being dropped.
            redrawPending_ = false;
            emit thumbnailsResized();
        },
        Qt::QueuedConnection);
}

}  // namespace quiltor::desktop

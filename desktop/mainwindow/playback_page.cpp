#include "mainwindow/playback_page.h"

#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "mainwindow/controls.h"
#include "mainwindow/main_actions.h"

namespace quiltor::desktop {

int ThumbnailGroupWidth(int buttonPanelWidth) { return std::max(0, buttonPanelWidth / 3 - 6); }

namespace {

// Buttons named after their caption without blanks: "Set begin" is SetbeginButton.
QPushButton* ButtonFor(QWidget* parent, QAction* action) {
    return MakeCommandButton(parent, action, action->text(), action->text().remove(' ') + "Button");
}

}  // namespace

PlaybackPage::PlaybackPage(const MainActions& actions, QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheetPlayback");
    auto* area = new QGroupBox("Area selection", this);
    area->setObjectName("GroupBoxArea");
    auto* thumbs = new QHBoxLayout;
    const char* captions[3] = {"Begin frame", "Current frame", "End frame"};
    for (int i = 0; i < 3; ++i) {
        thumbnailGroups_[i] = new QGroupBox(captions[i], area);
        thumbnailGroups_[i]->setObjectName(QString(captions[i]).remove(' ') + "Group");
        thumbs->addWidget(thumbnailGroups_[i]);
    }
    areaTrackBar_ = new QSlider(Qt::Horizontal, area);
    areaTrackBar_->setObjectName("TrackBar1");
    areaTrackBar_->setRange(0, 0);
    areaButtonPanel_ = new QWidget(area);
    areaButtonPanel_->setObjectName("AreaButtonPanel");
    auto* areaButtons = new QHBoxLayout(areaButtonPanel_);
    areaButtons->setContentsMargins(0, 0, 0, 0);
    for (QAction* action : {actions.setBegin, actions.setEnd, actions.selectAll, actions.backward, actions.forward})
        areaButtons->addWidget(ButtonFor(areaButtonPanel_, action));
    // The thumbnails follow the panel's width whenever the window changes size.
    areaButtonPanel_->installEventFilter(this);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->addLayout(thumbs, 1);
    areaLayout->addWidget(areaTrackBar_);
    areaLayout->addWidget(areaButtonPanel_);

    outputGroup_ = new QGroupBox("Output frames", this);
    outputGroup_->setObjectName("GroupBoxOutput");
    outputTrackBar_ = new QSlider(Qt::Horizontal, outputGroup_);
    outputTrackBar_->setObjectName("TrackBar2");
    auto* playButtons = new QHBoxLayout;
    for (QAction* action : {actions.previous, actions.play, actions.pause, actions.stop, actions.next})
        playButtons->addWidget(ButtonFor(outputGroup_, action));
    auto* outputLayout = new QVBoxLayout(outputGroup_);
    outputLayout->addWidget(outputTrackBar_);
    outputLayout->addLayout(playButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(area, 1);
    layout->addWidget(outputGroup_);
}

void PlaybackPage::ShowFrameCount(int frames) {
    areaTrackBar_->setRange(0, frames - 1);
    areaTrackBar_->setValue(frames / 2);
}

bool PlaybackPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == areaButtonPanel_ && event->type() == QEvent::Resize) {
        for (QGroupBox* group : thumbnailGroups_) group->setFixedWidth(ThumbnailGroupWidth(areaButtonPanel_->width()));
        emit thumbnailsResized();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quiltor::desktop

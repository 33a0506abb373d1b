/*
 * Builds the "Source video" tab. It holds one named field for the shift back time between its
 * labels, and a stretch keeps the group at the top of the tab.
 */
#include "mainwindow/source_video_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "mainwindow/controls.h"

namespace quiltor::desktop {

// "ShiftBackEdit" is the object name by which the settings binding finds this field.
SourceVideoPage::SourceVideoPage(QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheetSource");
    auto* player = new QGroupBox("Video player parameters", this);
    player->setObjectName("GroupBoxPlayer");
    auto* row = new QHBoxLayout(player);
    row->addWidget(new QLabel("Shift back time", player));
    row->addWidget(MakeField(player, "ShiftBackEdit"));
    row->addWidget(new QLabel("sec", player));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(player);
    layout->addStretch();
}

}  // namespace quiltor::desktop

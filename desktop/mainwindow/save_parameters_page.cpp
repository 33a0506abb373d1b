/*
 * Builds the Save parameters tab as a grid. The video options fill the left column over two rows,
 * the picture format sits top right, and the ffmpeg row spans both columns beneath them. Each list
 * and field gets an object name so it can be found by that name. The four buttons are command
 * buttons tied to the shared save and ffmpeg actions, so a click runs the same action as any other
 * trigger of it.
 */
#include "mainwindow/save_parameters_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "mainwindow/controls.h"
#include "mainwindow/main_actions.h"

namespace quiltor::desktop {

SaveParametersPage::SaveParametersPage(const MainActions& actions, QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheetSave");

    auto* video = new QGroupBox("Save video options", this);
    video->setObjectName("GroupBoxSaveVideo");
    QComboBox* fourccBox = MakeList(
        video, "FourccBox", {"DIV3", "DIVX", "FLV1", "H263", "I263", "MJPG", "MP42", "MSVC", "PIM1", "XVID"}, true);
    QComboBox* fpsBox = MakeList(video, "FpsBox", {"10", "15", "25", "30", "50", "60"}, true);
    fpsBox->setToolTip("Value '0' means that output FPS equal source FPS");
    QComboBox* bitrateBox =
        MakeList(video, "BitrateBox", {"1", "2", "4", "6", "8", "10", "15", "20", "30", "50", "80", "100"}, true);
    auto* videoLayout = new QFormLayout(video);
    videoLayout->addRow("FOURCC", fourccBox);
    videoLayout->addRow("FPS", fpsBox);
    auto* bitrateRow = new QHBoxLayout;
    bitrateRow->addWidget(bitrateBox);
    bitrateRow->addWidget(new QLabel("MBits", video));
    // The MBits label sits beside the bitrate box, so this row is a nested horizontal layout and
    // not a plain widget.
    videoLayout->addRow("Bitrate", bitrateRow);
    videoLayout->addRow(MakeCommandButton(video, actions.saveVideo, "Save video", "SaveVideoButton"));

    auto* picture = new QGroupBox("Save picture options", this);
    picture->setObjectName("GroupBoxSavePicture");
    auto* pictureLayout = new QFormLayout(picture);
    pictureLayout->addRow("Format", MakeList(picture, "FormatBox", {"BMP", "JPEG", "PNG"}));
    pictureLayout->addRow(MakeCommandButton(picture, actions.savePicture, "Save picture", "SavePictureButton"));

    auto* scenes = new QGroupBox("Save scenes options", this);
    scenes->setObjectName("GroupBoxSaveScenes");
    auto* scenesLayout = new QHBoxLayout(scenes);
    scenesLayout->addWidget(new QLabel("FFMPEG", scenes));
    // Stretch 1 gives the path field all the spare width, while the Select and Download buttons
    // keep their natural size.
    scenesLayout->addWidget(MakeField(scenes, "FfmpegEdit"), 1);
    scenesLayout->addWidget(MakeCommandButton(scenes, actions.selectFfmpeg, "Select", "SelectFfmpegButton"));
    scenesLayout->addWidget(MakeCommandButton(scenes, actions.downloadFfmpeg, "Download", "DownloadFfmpegButton"));

    auto* layout = new QGridLayout(this);
    // The video group spans rows 0 and 1 of column 0. The picture group takes only row 0 of column
    // 1, so row 1 there stays empty. The scenes group spans both columns in row 2.
    layout->addWidget(video, 0, 0, 2, 1);
    layout->addWidget(picture, 0, 1);
    layout->addWidget(scenes, 2, 0, 1, 2);
}

}  // namespace quiltor::desktop

/*
 * Builds the "Show parameters" tab from group boxes of named controls and adds no signal
 * connections, values or checks of its own. The object names ("WidthEdit", "FitButton0" and the
 * rest) are what the settings binding looks up under the main window, so renaming one here makes
 * that binding fail. The MainActions lists only become context menus of some fields. The grid puts
 * the output frames on top across three columns, then table, blocks and border side by side, then
 * the additional choices across the bottom.
 */
#include "mainwindow/show_parameters_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <initializer_list>

#include "mainwindow/controls.h"
#include "mainwindow/main_actions.h"

namespace quiltor::desktop {
namespace {

// Qt::ActionsContextMenu makes each widget's right-click menu list its own actions. Every widget
// receives the same QAction objects, so one preset action is reachable from all of them. An empty
// list adds nothing.
void GiveContextMenu(std::initializer_list<QWidget*> widgets, const QList<QAction*>& actions) {
    for (QWidget* w : widgets) {
        w->addActions(actions);
        w->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
}

}  // namespace

ShowParametersPage::ShowParametersPage(const MainActions& actions, QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheetShow");

    auto* output = new QGroupBox("Output frames", this);
    output->setObjectName("GroupBoxOutputFrames");
    auto* widthLabel = new QLabel("Width", output);
    auto* heightLabel = new QLabel("Height", output);
    QLineEdit* widthEdit = MakeField(output, "WidthEdit");
    QLineEdit* heightEdit = MakeField(output, "HeightEdit");
    // Labels and edits share the size presets, so a right click on either word or field offers
    // them.
    GiveContextMenu({widthLabel, heightLabel, widthEdit, heightEdit}, actions.sizePresets);
    // Five frame steps, from every frame to one in five, in this order.
    QComboBox* framesBox =
        MakeList(output, "FramesBox", {"each", "every second", "every third", "every fourth", "one in five"});
    const char* fitTexts[3] = {"Use width and height as is",
                               "Fit height acording to width and source video aspect ratio",
                               "Fit width acording to height and source video aspect ratio"};
    auto* outputLayout = new QGridLayout(output);
    outputLayout->addWidget(widthLabel, 0, 0);
    outputLayout->addWidget(widthEdit, 0, 1);
    outputLayout->addWidget(heightLabel, 0, 2);
    outputLayout->addWidget(heightEdit, 0, 3);
    outputLayout->addWidget(new QLabel("Frames", output), 0, 4);
    outputLayout->addWidget(framesBox, 0, 5);
    // One radio button per fit text, named FitButton0 to FitButton2 after its position. Each gets
    // a full grid row (columns 0 to 5) below the size row.
    for (int i = 0; i < 3; ++i) {
        auto* fit = new QRadioButton(fitTexts[i], output);
        // A choice bound per value needs one control for each value, so these names carry the
        // index.
        fit->setObjectName(QStringLiteral("FitButton%1").arg(i));
        outputLayout->addWidget(fit, i + 1, 0, 1, 6);
    }

    auto* table = new QGroupBox("Table", this);
    table->setObjectName("GroupBoxTable");
    QComboBox* columnsBox = MakeList(table, "ColumnsBox", Numbers(1, 15));
    QComboBox* rowsBox = MakeList(table, "RowsBox", Numbers(1, 15));
    auto* columnsLabel = new QLabel("Columns", table);
    auto* rowsLabel = new QLabel("Rows", table);
    // The group box itself is included, so a right click on the free space around the two lists
    // also offers the table presets.
    GiveContextMenu({table, columnsLabel, rowsLabel, columnsBox, rowsBox}, actions.tablePresets);
    auto* tableLayout = new QFormLayout(table);
    tableLayout->addRow(columnsLabel, columnsBox);
    tableLayout->addRow(rowsLabel, rowsBox);

    auto* blocks = new QGroupBox("Blocks", this);
    blocks->setObjectName("GroupBoxBlocks");
    (new QVBoxLayout(blocks))->addWidget(MakeField(blocks, "BlocksEdit"));

    auto* border = new QGroupBox("Border", this);
    border->setObjectName("GroupBoxBorder");
    QComboBox* borderWidthBox = MakeList(border, "BorderWidthBox", Numbers(0, 20));
    // The swatch only displays the border colour; it has no value control of its own.
    auto* swatch = new QFrame(border);
    swatch->setObjectName("ColorSwatch");
    swatch->setFrameShape(QFrame::Box);
    swatch->setFixedSize(40, 20);
    // Without auto-fill the frame would not paint a background colour set through its palette, and
    // the swatch would show no colour.
    swatch->setAutoFillBackground(true);
    auto* borderLayout = new QFormLayout(border);
    borderLayout->addRow("Width", borderWidthBox);
    borderLayout->addRow("Color", swatch);

    auto* additional = new QGroupBox("Additional", this);
    additional->setObjectName("GroupBoxAdditional");
    QComboBox* endActionBox =
        MakeList(additional, "EndActionBox", {"stop", "play next track", "play this track again"});
    QLineEdit* pauseEdit = MakeField(additional, "PauseEdit");
    pauseEdit->setToolTip("Use this parameter to decrease playing speed");
    auto* additionalLayout = new QFormLayout(additional);
    additionalLayout->addRow("On end playing", endActionBox);
    auto* pauseRow = new QHBoxLayout;
    pauseRow->addWidget(pauseEdit);
    pauseRow->addWidget(new QLabel("ms", additional));
    additionalLayout->addRow("Pause", pauseRow);
    // A checkbox in addRow's single-widget form spans both columns of the form.
    auto* timeStamp = new QCheckBox("Show each cell's time", additional);
    timeStamp->setObjectName("TimeStampCheckBox");
    timeStamp->setToolTip("The position in the video, or the wall-clock time of camera archives");
    additionalLayout->addRow(timeStamp);

    // The output and additional groups span all three columns; the three smaller groups share the
    // middle row.
    auto* layout = new QGridLayout(this);
    layout->addWidget(output, 0, 0, 1, 3);
    layout->addWidget(table, 1, 0);
    layout->addWidget(blocks, 1, 1);
    layout->addWidget(border, 1, 2);
    layout->addWidget(additional, 2, 0, 1, 3);
}

}  // namespace quiltor::desktop

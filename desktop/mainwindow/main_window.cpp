#include "mainwindow/main_window.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "common/text.h"
#include "mainwindow/about_box.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/help_links.h"
#include "mainwindow/side_windows.h"
#include "mainwindow/user_dialogs.h"
#include "settings/settings_file.h"

namespace quiltor::desktop {
namespace {

constexpr const char* kCaption = "Quiltor Video Player";

QString Text(const std::string& text) { return QString::fromStdString(text); }

QAction* MakeAction(QObject* owner, const QString& text, const QString& name) {
    auto* action = new QAction(text, owner);
    action->setObjectName(name);
    return action;
}

QComboBox* MakeList(QWidget* parent, const QString& name, const QStringList& items, bool editable = false) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    box->setEditable(editable);
    if (editable) box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

QLineEdit* MakeField(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, const QString& name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

QStringList Numbers(int from, int to) {
    QStringList items;
    for (int i = from; i <= to; ++i) items << QString::number(i);
    return items;
}

// The border colour is 0x00BBGGRR: red in the low byte.
int ColorValue(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
QColor ColorOf(int value) { return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff); }

}  // namespace

int ThumbnailGroupWidth(int buttonPanelWidth) { return std::max(0, buttonPanelWidth / 3 - 6); }

MainWindow::MainWindow(const MainWindowOptions& options, QWidget* parent)
    : QMainWindow(parent), options_(options) {
    setObjectName("TForm1");
    setWindowTitle(kCaption);

    createActions();
    createMenus();
    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl1");
    pages_->addTab(createFilesTab(), "Files");
    pages_->addTab(createPlaybackTab(), "Playback");
    pages_->addTab(createShowParametersTab(), "Show parameters");
    pages_->addTab(createSaveParametersTab(), "Save parameters");
    pages_->addTab(createSourceVideoTab(), "Source video");
    setCentralWidget(pages_);
    createStatusBar();

    // Client area 621 x 359 (the menu bar lies outside it), centred on the screen; wider
    // where this system's fonts need it, so that the status panels do not overlap.
    resize(std::max(621, statusBar()->minimumSizeHint().width()), 359 + menuBar()->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Nothing is written to a refused folder: the selection step asks no MediaProbe then.
    if (!options_.temporaryFolderRefusal.isEmpty())
        options_.dialogs->ShowMessage(this, kCaption, options_.temporaryFolderRefusal);
    readSettings();
    readFileList();
}

MainWindow::~MainWindow() = default;

QString MainWindow::SettingsPath() const { return options_.configDirectory + "/" + kSettingsFileName; }
QString MainWindow::ListPath() const { return options_.configDirectory + "/" + kListFileName; }

void MainWindow::createActions() {
    // View: rotation as one radio group, the mirrors, and "Default values".
    rotationGroup_ = new QActionGroup(this);
    rotationGroup_->setExclusive(true);
    const int degrees[4] = {0, 90, 180, 270};
    for (int i = 0; i < 4; ++i) {
        rotationActions_[i] = MakeAction(this, QStringLiteral("Rotate %1°").arg(degrees[i]),
                                         QStringLiteral("Rotate%1").arg(degrees[i]));
        rotationActions_[i]->setCheckable(true);
        rotationGroup_->addAction(rotationActions_[i]);
        const int d = degrees[i];
        connect(rotationActions_[i], &QAction::triggered, this, [this, d] { setRotation(d); });
    }
    rotationActions_[0]->setChecked(true);
    mirrorLeftRightAction_ = MakeAction(this, "Mirror left-right", "MirrorLeftRight");
    mirrorLeftRightAction_->setCheckable(true);
    connect(mirrorLeftRightAction_, &QAction::toggled, this, [this](bool on) { settings_.mirrorLeftRight = on; });
    mirrorUpDownAction_ = MakeAction(this, "Mirror up-down", "MirrorUpDown");
    mirrorUpDownAction_->setCheckable(true);
    connect(mirrorUpDownAction_, &QAction::toggled, this, [this](bool on) { settings_.mirrorUpDown = on; });

    for (const SizePreset& preset : kSizePresets) {
        QAction* action = MakeAction(this, preset.caption, QStringLiteral("Size%1").arg(preset.caption));
        connect(action, &QAction::triggered, this, [this, &preset] {
            ApplySizePreset(settings_, preset);
            widthEdit_->setText(QString::number(settings_.outputWidth));
            heightEdit_->setText(QString::number(settings_.outputHeight));
        });
        sizePresetActions_ << action;
    }
    for (int n = kFirstTablePreset; n <= kLastTablePreset; ++n) {
        QAction* action = MakeAction(this, QStringLiteral("%1x%1").arg(n), QStringLiteral("Table%1x%1").arg(n));
        connect(action, &QAction::triggered, this, [this, n] {
            ApplyTablePreset(settings_, n);
            columnsBox_->setCurrentIndex(n - 1);
            rowsBox_->setCurrentIndex(n - 1);
        });
        tablePresetActions_ << action;
    }
}

void MainWindow::createMenus() {
    QMenu* file = menuBar()->addMenu("File");
    file->setObjectName("FileMenu");
    connect(file->addAction("Add video files"), &QAction::triggered, this, &MainWindow::AddFiles);
    connect(file->addAction("Delete selected files"), &QAction::triggered, this, &MainWindow::DeleteSelected);
    connect(file->addAction("Clear list"), &QAction::triggered, this, &MainWindow::ClearList);
    file->addSeparator();
    QAction* exit = file->addAction("Exit");
    exit->setObjectName("ExitAction");
    connect(exit, &QAction::triggered, this, &MainWindow::ExitWithoutSaving);

    QMenu* view = menuBar()->addMenu("View");
    view->setObjectName("ViewMenu");
    for (QAction* action : rotationActions_) view->addAction(action);
    view->addSeparator();
    view->addAction(mirrorLeftRightAction_);
    view->addAction(mirrorUpDownAction_);
    view->addSeparator();
    QAction* defaults = view->addAction("Default values");
    defaults->setObjectName("DefaultValues");
    connect(defaults, &QAction::triggered, this, [this] {
        mirrorLeftRightAction_->setChecked(false);
        mirrorUpDownAction_->setChecked(false);
        ApplyDefaultTransforms(settings_);
        rotationActions_[0]->trigger();
    });

    // The batch, selection and playback entries get their actions with those features.
    QMenu* batch = menuBar()->addMenu("Batch mode");
    batch->setObjectName("BatchMenu");
    for (const char* text : {"Make quiltor video for all files", "Make quiltor video for selected files",
                             "Make quiltor pictures for all files", "Make quiltor pictures for selected files"})
        batch->addAction(text);
    QMenu* selection = menuBar()->addMenu("Selection");
    selection->setObjectName("SelectionMenu");
    for (const char* text : {"Set begin", "Set end", "Select all", "Backward", "Forward", "To the begining",
                             "To the end"})
        selection->addAction(text);
    selection->addSeparator();
    for (int minutes : {5, 10, 15, 20, 30}) selection->addAction(QStringLiteral("Select %1 minutes").arg(minutes));
    QMenu* playback = menuBar()->addMenu("Playback");
    playback->setObjectName("PlaybackMenu");
    for (const char* text : {"Play", "Pause", "Stop", "Previous", "Next"}) playback->addAction(text);

    QMenu* help = menuBar()->addMenu("Help");
    help->setObjectName("HelpMenu");
    connect(help->addAction("Manual"), &QAction::triggered, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(options_.programDirectory + "/" + kManualFileName));
    });
    connect(help->addAction("On-line help"), &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(kOnlineHelpPage)); });
    connect(help->addAction("About"), &QAction::triggered, this, &MainWindow::ShowAbout);
}

QWidget* MainWindow::createFilesTab() {
    auto* tab = new QWidget;
    tab->setObjectName("TabSheetFiles");
    listGroup_ = new QGroupBox("Files list", tab);
    listGroup_->setObjectName("GroupBoxFiles");
    list_ = new QListWidget(listGroup_);
    list_->setObjectName("ListBox1");
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* groupLayout = new QVBoxLayout(listGroup_);
    groupLayout->addWidget(list_);

    struct Command { const char* text; const char* name; void (MainWindow::*run)(); };
    const Command commands[] = {
        {"Add files", "AddFilesButton", &MainWindow::AddFiles},
        {"Delete selected", "DeleteSelectedButton", &MainWindow::DeleteSelected},
        {"Clear list", "ClearListButton", &MainWindow::ClearList},
        {"Delete twins", "DeleteTwinsButton", &MainWindow::DeleteTwins},
        {"Sort", "SortButton", &MainWindow::SortList},
    };
    auto* buttons = new QVBoxLayout;
    for (const Command& c : commands) {
        QPushButton* button = MakeButton(tab, c.text, c.name);
        connect(button, &QPushButton::clicked, this, c.run);
        buttons->addWidget(button);
    }
    buttons->addStretch();

    // The list's context menu: the same commands and the batch entries.
    struct Entry { const char* text; void (MainWindow::*run)(); };
    const Entry entries[] = {
        {"Add files", &MainWindow::AddFiles},
        {"Delete selected files", &MainWindow::DeleteSelected},
        {"Clear list", &MainWindow::ClearList},
        {"Delete twins", &MainWindow::DeleteTwins},
        {"Sort", &MainWindow::SortList},
    };
    for (const Entry& e : entries) {
        auto* action = new QAction(e.text, list_);
        connect(action, &QAction::triggered, this, e.run);
        list_->addAction(action);
    }
    auto* separator = new QAction(list_);
    separator->setSeparator(true);
    list_->addAction(separator);
    for (const char* text : {"Make quiltor video for all files", "Make quiltor video for selected files",
                             "Make quiltor pictures for all files", "Make quiltor pictures for selected files"})
        list_->addAction(new QAction(text, list_));
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);

    // A change of the current entry by mouse or keyboard is the selection step.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (refreshing_) return;
        files_.SetCurrent(row);
        SelectionStep();
    });

    auto* layout = new QHBoxLayout(tab);
    layout->addWidget(listGroup_, 1);
    layout->addLayout(buttons);
    return tab;
}

QWidget* MainWindow::createPlaybackTab() {
    auto* tab = new QWidget;
    tab->setObjectName("TabSheetPlayback");
    auto* area = new QGroupBox("Area selection", tab);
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
    for (const char* text : {"Set begin", "Set end", "Select all", "Backward", "Forward"})
        areaButtons->addWidget(MakeButton(areaButtonPanel_, text, QString(text).remove(' ') + "Button"));
    // The thumbnails follow the panel's width whenever the window changes size.
    areaButtonPanel_->installEventFilter(this);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->addLayout(thumbs, 1);
    areaLayout->addWidget(areaTrackBar_);
    areaLayout->addWidget(areaButtonPanel_);

    auto* output = new QGroupBox("Output frames", tab);
    output->setObjectName("GroupBoxOutput");
    auto* outputSlider = new QSlider(Qt::Horizontal, output);
    outputSlider->setObjectName("TrackBar2");
    auto* playButtons = new QHBoxLayout;
    for (const char* text : {"Previous", "Play", "Pause", "Stop", "Next"})
        playButtons->addWidget(MakeButton(output, text, QString(text) + "Button"));
    auto* outputLayout = new QVBoxLayout(output);
    outputLayout->addWidget(outputSlider);
    outputLayout->addLayout(playButtons);

    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(area, 1);
    layout->addWidget(output);
    return tab;
}

QWidget* MainWindow::createShowParametersTab() {
    auto* tab = new QWidget;
    tab->setObjectName("TabSheetShow");

    auto* output = new QGroupBox("Output frames", tab);
    output->setObjectName("GroupBoxOutputFrames");
    auto* widthLabel = new QLabel("Width", output);
    auto* heightLabel = new QLabel("Height", output);
    widthEdit_ = MakeField(output, "WidthEdit");
    heightEdit_ = MakeField(output, "HeightEdit");
    for (QWidget* w : {static_cast<QWidget*>(widthLabel), static_cast<QWidget*>(heightLabel),
                       static_cast<QWidget*>(widthEdit_), static_cast<QWidget*>(heightEdit_)}) {
        w->addActions(sizePresetActions_);
        w->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    framesBox_ = MakeList(output, "FramesBox", {"each", "every second", "every third", "every fourth", "one in five"});
    const char* fitTexts[3] = {"Use width and height as is",
                               "Fit height acording to width and source video aspect ratio",
                               "Fit width acording to height and source video aspect ratio"};
    auto* outputLayout = new QGridLayout(output);
    outputLayout->addWidget(widthLabel, 0, 0);
    outputLayout->addWidget(widthEdit_, 0, 1);
    outputLayout->addWidget(heightLabel, 0, 2);
    outputLayout->addWidget(heightEdit_, 0, 3);
    outputLayout->addWidget(new QLabel("Frames", output), 0, 4);
    outputLayout->addWidget(framesBox_, 0, 5);
    for (int i = 0; i < 3; ++i) {
        fitButtons_[i] = new QRadioButton(fitTexts[i], output);
        fitButtons_[i]->setObjectName(QStringLiteral("FitButton%1").arg(i));
        outputLayout->addWidget(fitButtons_[i], i + 1, 0, 1, 6);
        connect(fitButtons_[i], &QRadioButton::clicked, this, [this, i] { settings_.fitMode = i; });
    }
    connect(widthEdit_, &QLineEdit::editingFinished, this,
            [this] { applyIntegerRule(widthEdit_, IntegerField::OutputWidth, &PlayerSettings::outputWidth); });
    connect(heightEdit_, &QLineEdit::editingFinished, this,
            [this] { applyIntegerRule(heightEdit_, IntegerField::OutputHeight, &PlayerSettings::outputHeight); });
    connect(framesBox_, &QComboBox::activated, this, [this](int i) { settings_.frameStep = i + 1; });

    auto* table = new QGroupBox("Table", tab);
    table->setObjectName("GroupBoxTable");
    columnsBox_ = MakeList(table, "ColumnsBox", Numbers(1, 15));
    rowsBox_ = MakeList(table, "RowsBox", Numbers(1, 15));
    auto* columnsLabel = new QLabel("Columns", table);
    auto* rowsLabel = new QLabel("Rows", table);
    for (QWidget* w : {static_cast<QWidget*>(table), static_cast<QWidget*>(columnsLabel),
                       static_cast<QWidget*>(rowsLabel), static_cast<QWidget*>(columnsBox_),
                       static_cast<QWidget*>(rowsBox_)}) {
        w->addActions(tablePresetActions_);
        w->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    connect(columnsBox_, &QComboBox::activated, this, [this](int i) { settings_.columns = i + 1; });
    connect(rowsBox_, &QComboBox::activated, this, [this](int i) { settings_.rows = i + 1; });
    auto* tableLayout = new QFormLayout(table);
    tableLayout->addRow(columnsLabel, columnsBox_);
    tableLayout->addRow(rowsLabel, rowsBox_);

    auto* blocks = new QGroupBox("Blocks", tab);
    blocks->setObjectName("GroupBoxBlocks");
    blocksEdit_ = MakeField(blocks, "BlocksEdit");
    (new QVBoxLayout(blocks))->addWidget(blocksEdit_);
    connect(blocksEdit_, &QLineEdit::textChanged, this,
            [this] { applyIntegerRule(blocksEdit_, IntegerField::Blocks, &PlayerSettings::blocks); });

    auto* border = new QGroupBox("Border", tab);
    border->setObjectName("GroupBoxBorder");
    borderWidthBox_ = MakeList(border, "BorderWidthBox", Numbers(0, 20));
    connect(borderWidthBox_, &QComboBox::activated, this, [this](int i) { settings_.borderWidth = i; });
    colorSwatch_ = new QFrame(border);
    colorSwatch_->setObjectName("ColorSwatch");
    colorSwatch_->setFrameShape(QFrame::Box);
    colorSwatch_->setFixedSize(40, 20);
    colorSwatch_->setAutoFillBackground(true);
    colorSwatch_->installEventFilter(this);
    auto* borderLayout = new QFormLayout(border);
    borderLayout->addRow("Width", borderWidthBox_);
    borderLayout->addRow("Color", colorSwatch_);

    auto* additional = new QGroupBox("Additional", tab);
    additional->setObjectName("GroupBoxAdditional");
    endActionBox_ = MakeList(additional, "EndActionBox", {"stop", "play next track", "play this track again"});
    connect(endActionBox_, &QComboBox::activated, this, [this](int i) { settings_.endAction = i; });
    pauseEdit_ = MakeField(additional, "PauseEdit");
    pauseEdit_->setToolTip("Use this parameter to decrease playing speed");
    connect(pauseEdit_, &QLineEdit::textChanged, this,
            [this] { applyIntegerRule(pauseEdit_, IntegerField::Pause, &PlayerSettings::pause); });
    auto* additionalLayout = new QFormLayout(additional);
    additionalLayout->addRow("On end playing", endActionBox_);
    auto* pauseRow = new QHBoxLayout;
    pauseRow->addWidget(pauseEdit_);
    pauseRow->addWidget(new QLabel("ms", additional));
    additionalLayout->addRow("Pause", pauseRow);

    auto* layout = new QGridLayout(tab);
    layout->addWidget(output, 0, 0, 1, 3);
    layout->addWidget(table, 1, 0);
    layout->addWidget(blocks, 1, 1);
    layout->addWidget(border, 1, 2);
    layout->addWidget(additional, 2, 0, 1, 3);
    return tab;
}

QWidget* MainWindow::createSaveParametersTab() {
    auto* tab = new QWidget;
    tab->setObjectName("TabSheetSave");

    auto* video = new QGroupBox("Save video options", tab);
    video->setObjectName("GroupBoxSaveVideo");
    fourccBox_ = MakeList(video, "FourccBox",
                          {"DIV3", "DIVX", "FLV1", "H263", "I263", "MJPG", "MP42", "MSVC", "PIM1", "XVID"}, true);
    fpsBox_ = MakeList(video, "FpsBox", {"10", "15", "25", "30", "50", "60"}, true);
    fpsBox_->setToolTip("Value '0' means that output FPS equal source FPS");
    bitrateBox_ = MakeList(video, "BitrateBox",
                           {"1", "2", "4", "6", "8", "10", "15", "20", "30", "50", "80", "100"}, true);
    auto* videoLayout = new QFormLayout(video);
    videoLayout->addRow("FOURCC", fourccBox_);
    videoLayout->addRow("FPS", fpsBox_);
    auto* bitrateRow = new QHBoxLayout;
    bitrateRow->addWidget(bitrateBox_);
    bitrateRow->addWidget(new QLabel("MBits", video));
    videoLayout->addRow("Bitrate", bitrateRow);

    // Editable lists keep their rule for the moment their text is left (or an entry chosen).
    auto onLeave = [](QComboBox* box, auto apply) {
        QObject::connect(box->lineEdit(), &QLineEdit::editingFinished, box, apply);
        QObject::connect(box, &QComboBox::textActivated, box, apply);
    };
    onLeave(fourccBox_, [this] { settings_.fourcc = fourccBox_->currentText().toStdString(); });
    onLeave(fpsBox_, [this] {
        settings_.saveFps = ApplyFpsRule(fpsBox_->currentText().toStdString());
        fpsBox_->setEditText(Text(FormatDecimal(settings_.saveFps)));
    });
    onLeave(bitrateBox_, [this] {
        settings_.bitrate = ApplyFieldRule(IntegerField::Bitrate, bitrateBox_->currentText().toStdString());
        bitrateBox_->setEditText(QString::number(settings_.bitrate));
    });

    auto* picture = new QGroupBox("Save picture options", tab);
    picture->setObjectName("GroupBoxSavePicture");
    formatBox_ = MakeList(picture, "FormatBox", {"BMP", "JPEG", "PNG"});
    connect(formatBox_, &QComboBox::activated, this, [this](int i) { settings_.pictureFormat = i; });
    (new QFormLayout(picture))->addRow("Format", formatBox_);

    auto* scenes = new QGroupBox("Save scenes options", tab);
    scenes->setObjectName("GroupBoxSaveScenes");
    ffmpegEdit_ = MakeField(scenes, "FfmpegEdit");  // typing here does not change the setting
    QPushButton* select = MakeButton(scenes, "Select", "SelectFfmpegButton");
    connect(select, &QPushButton::clicked, this, &MainWindow::SelectFfmpeg);
    QPushButton* download = MakeButton(scenes, "Download", "DownloadFfmpegButton");
    connect(download, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(kFfmpegDownloadPage)); });
    auto* scenesLayout = new QHBoxLayout(scenes);
    scenesLayout->addWidget(new QLabel("FFMPEG", scenes));
    scenesLayout->addWidget(ffmpegEdit_, 1);
    scenesLayout->addWidget(select);
    scenesLayout->addWidget(download);

    auto* layout = new QGridLayout(tab);
    layout->addWidget(video, 0, 0, 2, 1);
    layout->addWidget(picture, 0, 1);
    layout->addWidget(scenes, 2, 0, 1, 2);
    return tab;
}

QWidget* MainWindow::createSourceVideoTab() {
    auto* tab = new QWidget;
    tab->setObjectName("TabSheetSource");
    auto* player = new QGroupBox("Video player parameters", tab);
    player->setObjectName("GroupBoxPlayer");
    shiftBackEdit_ = MakeField(player, "ShiftBackEdit");
    connect(shiftBackEdit_, &QLineEdit::editingFinished, this,
            [this] { applyIntegerRule(shiftBackEdit_, IntegerField::ShiftBack, &PlayerSettings::shiftBack); });
    auto* row = new QHBoxLayout(player);
    row->addWidget(new QLabel("Shift back time", player));
    row->addWidget(shiftBackEdit_);
    row->addWidget(new QLabel("sec", player));
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(player);
    layout->addStretch();
    return tab;
}

namespace {
constexpr int kPanelWidths[6] = {150, 120, 120, 160, 70, 50};
}  // namespace

// A panel is at least its own width, and as wide as its text needs with this system's
// fonts; the window grows with the panels rather than let them overlap.
void MainWindow::FitStatusPanels() {
    for (int i = 0; i < 6; ++i) {
        const int needed = panels_[i]->fontMetrics().horizontalAdvance(panels_[i]->text()) + 12;
        panels_[i]->setMinimumWidth(std::max(kPanelWidths[i], needed));
    }
    if (width() < statusBar()->minimumSizeHint().width()) resize(statusBar()->minimumSizeHint().width(), height());
}

void MainWindow::createStatusBar() {
    const int* widths = kPanelWidths;
    for (int i = 0; i < 6; ++i) {
        panels_[i] = new QLabel(statusBar());
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        panels_[i]->setMinimumWidth(widths[i]);
        if (i < 5) panels_[i]->setAlignment(Qt::AlignCenter);
        statusBar()->addWidget(panels_[i]);
    }
    statusBar()->setObjectName("StatusBar1");
}

void MainWindow::applyIntegerRule(QLineEdit* field, IntegerField rule, int PlayerSettings::*target) {
    settings_.*target = ApplyFieldRule(rule, field->text().toStdString());
    const QString kept = QString::number(settings_.*target);
    if (field->text() != kept) field->setText(kept);  // the rule runs once more and finds it kept
}

void MainWindow::setRotation(int degrees) {
    settings_.rotation = degrees;
    rotationActions_[degrees / 90]->setChecked(true);
    // The player window lays itself out again here once it exists.
}

void MainWindow::setBorderColor(int value) {
    settings_.borderColor = value;
    QPalette palette = colorSwatch_->palette();
    palette.setColor(QPalette::Window, ColorOf(value));
    colorSwatch_->setPalette(palette);
}

void MainWindow::pickBorderColor() {
    // The dialog opens on the colour last chosen in it, not on the current border colour.
    const auto chosen = options_.dialogs->PickColor(this, lastPickedColor_);
    if (!chosen) return;
    lastPickedColor_ = *chosen;
    setBorderColor(ColorValue(*chosen));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == colorSwatch_ && event->type() == QEvent::MouseButtonPress) {
        pickBorderColor();
        return true;
    }
    if (watched == areaButtonPanel_ && event->type() == QEvent::Resize) {
        for (QGroupBox* group : thumbnailGroups_) group->setFixedWidth(ThumbnailGroupWidth(areaButtonPanel_->width()));
        // The area selection is drawn again here once it exists.
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::readSettings() {
    settings_ = LoadSettings(SettingsPath().toStdString());
    showSettings();
}

void MainWindow::showSettings() {
    const PlayerSettings s = settings_;
    widthEdit_->setText(QString::number(s.outputWidth));
    heightEdit_->setText(QString::number(s.outputHeight));
    framesBox_->setCurrentIndex(s.frameStep >= 1 && s.frameStep <= 5 ? s.frameStep - 1 : -1);
    fitButtons_[s.fitMode == 1 || s.fitMode == 2 ? s.fitMode : 0]->setChecked(true);
    columnsBox_->setCurrentIndex(s.columns >= 1 && s.columns <= 15 ? s.columns - 1 : -1);
    rowsBox_->setCurrentIndex(s.rows >= 1 && s.rows <= 15 ? s.rows - 1 : -1);
    borderWidthBox_->setCurrentIndex(s.borderWidth >= 0 && s.borderWidth <= 20 ? s.borderWidth : -1);
    setBorderColor(s.borderColor);
    // These two run their rules on every change, so a stored value passes them here.
    blocksEdit_->setText(QString::number(s.blocks));
    applyIntegerRule(blocksEdit_, IntegerField::Blocks, &PlayerSettings::blocks);
    pauseEdit_->setText(QString::number(s.pause));
    applyIntegerRule(pauseEdit_, IntegerField::Pause, &PlayerSettings::pause);
    fourccBox_->setEditText(Text(s.fourcc));
    fpsBox_->setEditText(Text(FormatDecimal(s.saveFps)));
    ffmpegEdit_->setText(Text(s.ffmpegPath));
    bitrateBox_->setEditText(QString::number(s.bitrate));
    shiftBackEdit_->setText(QString::number(s.shiftBack));
    rotationActions_[ShownRotation(s.rotation) / 90]->setChecked(true);
    mirrorLeftRightAction_->setChecked(s.mirrorLeftRight);
    mirrorUpDownAction_->setChecked(s.mirrorUpDown);
    endActionBox_->setCurrentIndex(s.endAction >= 0 && s.endAction <= 2 ? s.endAction : -1);
    formatBox_->setCurrentIndex(s.pictureFormat);
}

void MainWindow::writeSettings() {
    // The end action and the picture format are whatever their lists show.
    settings_.endAction = endActionBox_->currentIndex();
    settings_.pictureFormat = formatBox_->currentIndex();
    const std::string error = SaveSettings(settings_, SettingsPath().toStdString());
    if (!error.empty()) options_.dialogs->ShowMessage(this, kCaption, Text(error));
}

void MainWindow::readFileList() {
    const auto entries = LoadListFile(ListPath());
    if (!entries) return;
    files_.Clear();
    files_.Add(*entries);
    refreshList();
    updateListCaption();
    if (files_.Count() > 0) SelectEntry(0);
}

void MainWindow::writeFileList() {
    const QString error = SaveListFile(ListPath(), files_.Entries());
    if (!error.isEmpty()) options_.dialogs->ShowMessage(this, kCaption, error);
}

void MainWindow::refreshList() {
    refreshing_ = true;
    list_->clear();
    list_->addItems(files_.Entries());
    list_->setCurrentRow(files_.Current(), QItemSelectionModel::NoUpdate);
    if (files_.Current() < 0) list_->setCurrentIndex(QModelIndex());
    list_->clearSelection();
    refreshing_ = false;
}

void MainWindow::updateListCaption() { listGroup_->setTitle(files_.Caption()); }

void MainWindow::AddFiles() {
    const QStringList paths = options_.dialogs->OpenFiles(this, "Add video files");
    if (paths.isEmpty()) return;
    AddPaths(paths);
}

void MainWindow::AddPaths(const QStringList& paths) {
    files_.Add(paths);
    refreshList();
    updateListCaption();
    SelectEntry(files_.Current());
}

void MainWindow::DeleteSelected() {
    QList<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows << index.row();
    files_.DeleteRows(rows);
    refreshList();
    updateListCaption();
}

void MainWindow::ClearList() {
    files_.Clear();
    refreshList();
    setWindowTitle(kCaption);
    updateListCaption();
}

void MainWindow::DeleteTwins() {
    files_.DeleteTwins();
    refreshList();
}

void MainWindow::SortList() {
    files_.Sort();
    refreshList();
}

void MainWindow::SelectEntry(int index) {
    files_.SetCurrent(index);
    refreshing_ = true;
    list_->setCurrentRow(files_.Current());
    refreshing_ = false;
    SelectionStep();
}

void MainWindow::SelectionStep() {
    media_.codec.clear();
    updateListCaption();
    if (files_.Current() < 0) return;
    currentFile_ = files_.CurrentEntry();
    if (options_.temporaryFolder.isEmpty()) return;

    const auto answer = RunMediaProbe(options_.programDirectory + "/MediaProbe", currentFile_,
                                      options_.temporaryFolder + "/" + kProbeAnswerName, options_.probeTiming);
    if (!answer) return;
    media_ = *answer;
    panels_[0]->setText(FormatPanelText(media_));
    panels_[1]->setText(DurationPanelText(media_));
    panels_[2]->setText(SizePanelText(QFileInfo(currentFile_).size()));
    panels_[3]->setText(TimePanelText(FileCreationTime(currentFile_)));
    FitStatusPanels();
    const int frames = static_cast<int>(std::clamp<std::int64_t>(media_.frames, 0, INT32_MAX));
    areaTrackBar_->setRange(0, frames - 1);
    areaTrackBar_->setValue(frames / 2);
    fileInfoKnown_ = true;
    setWindowTitle(QStringLiteral("%1 - %2").arg(kCaption, currentFile_));
    // "Select all" and the thumbnail reader follow with the area selection.
}

void MainWindow::SelectFfmpeg() {
    const QString path = options_.dialogs->OpenFile(this, "Select", "FFMPEG (ffmpeg)");
    if (path.isEmpty()) return;
    settings_.ffmpegPath = path.toStdString();
    ffmpegEdit_->setText(path);
}

void MainWindow::CreateSideWindows() {
    aboutBox_ = new AboutBox(kProductPage, this);
    aboutBox_->hide();
    CreatePlayerWindow(this);
    CreateScenesWindow(this);
    CreateMapWindow(this);
    new SaveProgressWindow(this);
}

void MainWindow::ShowAbout() {
    if (!aboutBox_) aboutBox_ = new AboutBox(kProductPage, this);
    aboutBox_->exec();
}

void MainWindow::ExitWithoutSaving() {
    exiting_ = true;
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!exiting_)
        RunCloseSteps(LinkCloseSteps([this] { writeSettings(); }, [this] { writeFileList(); }));
    event->accept();
}

}  // namespace quiltor::desktop

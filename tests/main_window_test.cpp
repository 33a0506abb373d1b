// The main window offscreen: its named parts, the settings shown in its controls and
// their rules, the file list with the MediaProbe selection step, the close steps,
// SIGTERM, and the about box.

#include <signal.h>

#include <QtTest>
#include <algorithm>
#include <QtWidgets>

#include "frame_video.h"
#include "ipc/pixel_pump_client.h"
#include "ipc/presenter_mailbox.h"
#include "mainwindow/about_box.h"
#include "mainwindow/close_on_signals.h"
#include "mainwindow/main_window.h"
#include "mainwindow/playback_page.h"
#include "process.h"
#include "qt_test_main.h"
#include "scripted_dialogs.h"
#include "settings/app_paths.h"
#include "settings/player_settings.h"

using namespace quiltor::desktop;
using namespace quiltor::testing;

namespace {

// MediaProbe's own folder; passing it as the program directory lets the window find MediaProbe,
// while a fresh empty folder leaves it without one.
QString BinDir() { return QFileInfo(QString::fromStdString(ProgramPath("MediaProbe"))).absolutePath(); }
// Each call makes a new empty folder, so tests never share configuration or temporary files.
QString FreshDir() { return QString::fromStdString(NewTempDir()); }

// Looks up a named descendant; qFatal ends the whole run, so a renamed widget fails loudly, and a
// call whose result is dropped serves as an existence check.
template <typename T>
T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(name);
    if (!child) qFatal("no child %s", name);
    return child;
}

// Text of status panel n, counted from 1 as in the StatusPanel names.
QString Panel(QWidget* window, int n) {
    return Child<QLabel>(window, QStringLiteral("StatusPanel%1").arg(n).toUtf8().constData())->text();
}

// A failed open is recorded by QVERIFY, which returns from this helper only; the calling test
// keeps running but is already marked failed.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// Each private slot is one test case on its own MainWindow; dialogs_ answers every dialog the
// window opens from scripted values and records the requests and messages.
class MainWindowTest : public QObject {
    Q_OBJECT

    ScriptedDialogs dialogs_;

    // configDir holds the ini and the file list; each call also gets its own temporary folder, so
    // probe answers never mix between windows.
    MainWindowOptions Options(const QString& configDir, const QString& programDir = BinDir()) {
        MainWindowOptions o;
        o.programDirectory = programDir;
        o.configDirectory = configDir;
        o.temporaryFolder = FreshDir();
        o.dialogs = &dialogs_;
        return o;
    }

private slots:
    // Qt runs init before each test function, so scripted answers and recorded messages start
    // empty every time.
    void init() { dialogs_ = ScriptedDialogs(); }

    void firstStartShowsTheNamedPartsAndEveryDefault() {
        const QString config = FreshDir();
        MainWindow window(Options(config));
        // The side windows exist only after this call, so the hidden-window checks below need it.
        window.CreateSideWindows();
        QCOMPARE(window.objectName(), QString("TForm1"));
        QCOMPARE(window.windowTitle(), QString("Quiltor Video Player"));
        // 621 wide, or wider where this system's fonts need it for the six status panels.
        QCOMPARE(window.width(), std::max(621, window.statusBar()->minimumSizeHint().width()));

        auto* pages = Child<QTabWidget>(&window, "PageControl1");
        QStringList tabs;
        for (int i = 0; i < pages->count(); ++i) tabs << pages->tabText(i);
        QCOMPARE(tabs, QStringList({"Files", "Playback", "Show parameters", "Save parameters", "Source video"}));
        QStringList menus;
        for (QAction* a : window.menuBar()->actions()) menus << a->text();
        QCOMPARE(menus, QStringList({"File", "View", "Batch mode", "Selection", "Playback", "Help"}));
        // Pixel widths of StatusPanel1 to StatusPanel6, in that order.
        const int widths[6] = {150, 120, 120, 160, 70, 50};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(Child<QLabel>(&window, QStringLiteral("StatusPanel%1").arg(i + 1).toUtf8())->width(), widths[i]);
        Child<QListWidget>(&window, "ListBox1");
        Child<QSlider>(&window, "TrackBar2");
        // The about box and the side forms exist at first start but stay hidden.
        for (const char* name : {"TAboutBox", "TForm3", "TForm4", "TForm5", "TForm6"})
            QVERIFY2(!Child<QWidget>(&window, name)->isVisible(), name);
        QCOMPARE(Child<QWidget>(&window, "TForm6")->windowTitle(), QString("Save progress"));

        QCOMPARE(Child<QLineEdit>(&window, "WidthEdit")->text(), QString("1280"));
        QCOMPARE(Child<QLineEdit>(&window, "HeightEdit")->text(), QString("720"));
        QCOMPARE(Child<QComboBox>(&window, "FramesBox")->currentText(), QString("each"));
        QVERIFY(Child<QRadioButton>(&window, "FitButton0")->isChecked());
        QCOMPARE(Child<QComboBox>(&window, "ColumnsBox")->currentText(), QString("4"));
        QCOMPARE(Child<QComboBox>(&window, "RowsBox")->currentText(), QString("4"));
        QCOMPARE(Child<QLineEdit>(&window, "BlocksEdit")->text(), QString("1"));
        QCOMPARE(Child<QComboBox>(&window, "BorderWidthBox")->currentText(), QString("2"));
        QCOMPARE(Child<QFrame>(&window, "ColorSwatch")->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(Child<QComboBox>(&window, "EndActionBox")->currentText(), QString("stop"));
        QCOMPARE(Child<QLineEdit>(&window, "PauseEdit")->text(), QString("0"));
        QCOMPARE(Child<QComboBox>(&window, "FourccBox")->currentText(), QString("XVID"));
        QCOMPARE(Child<QComboBox>(&window, "FpsBox")->currentText(), QString("25"));
        QCOMPARE(Child<QComboBox>(&window, "FormatBox")->currentText(), QString("JPEG"));
        QCOMPARE(Child<QLineEdit>(&window, "FfmpegEdit")->text(), QString());
        QCOMPARE(Child<QComboBox>(&window, "BitrateBox")->currentText(), QString("10"));
        QCOMPARE(Child<QLineEdit>(&window, "ShiftBackEdit")->text(), QString("0"));
        QVERIFY(Child<QAction>(&window, "Rotate0")->isChecked());
        QVERIFY(!Child<QAction>(&window, "MirrorLeftRight")->isChecked());
        QVERIFY(!Child<QCheckBox>(&window, "TimeStampCheckBox")->isChecked());
        // The controls above agree with a default PlayerSettings, so an empty config folder
        // changes no value.
        QCOMPARE(window.Settings(), PlayerSettings{});
        QCOMPARE(Child<QGroupBox>(&window, "GroupBoxFiles")->title(), QString("Files list"));
    }

    // The ini holds values outside the controls' ranges; each check shows whether loading keeps,
    // clamps or only hides a value.
    void loadedValuesAreShownByTheirRules() {
        const QString config = FreshDir();
        WriteFile(config + "/QuiltorVideoPlayer.ini",
                  "[OUTPUT]\nWIDTH=5000\nFRAMES=9\nFIT_PARAM=7\n[TRANSFORMS]\nROTATE=45\nVMIRROR=1\n"
                  "[TABLE]\nBLOCKS=-3\n[ADDITIONAL]\nPAUSE=5000\nON_END_PLAYING=1\n[SAVE]\nFPS=29.970\n");
        MainWindow window(Options(config));
        // WIDTH=5000 stays 5000 on load, though typing 4500 later is cut to 4000: loading does not
        // clamp the width.
        QCOMPARE(Child<QLineEdit>(&window, "WidthEdit")->text(), QString("5000"));
        QCOMPARE(window.Settings().outputWidth, 5000);
        // FRAMES=9 matches no entry, so the box shows nothing while the setting keeps 9;
        // FIT_PARAM=7 likewise keeps 7 with FitButton0 checked.
        QCOMPARE(Child<QComboBox>(&window, "FramesBox")->currentIndex(), -1);
        QCOMPARE(window.Settings().frameStep, 9);
        QVERIFY(Child<QRadioButton>(&window, "FitButton0")->isChecked());
        QCOMPARE(window.Settings().fitMode, 7);
        // ROTATE=45 leaves Rotate0 checked, while VMIRROR=1 turns on MirrorUpDown.
        QVERIFY(Child<QAction>(&window, "Rotate0")->isChecked());
        QVERIFY(Child<QAction>(&window, "MirrorUpDown")->isChecked());
        // BLOCKS=-3 is raised to 1 and PAUSE=5000 is cut to 1000, in both the field and the
        // settings.
        QCOMPARE(Child<QLineEdit>(&window, "BlocksEdit")->text(), QString("1"));
        QCOMPARE(window.Settings().blocks, 1);
        QCOMPARE(Child<QLineEdit>(&window, "PauseEdit")->text(), QString("1000"));
        QCOMPARE(window.Settings().pause, 1000);
        QCOMPARE(Child<QComboBox>(&window, "EndActionBox")->currentText(), QString("play next track"));
        // FPS=29.970 shows as 29.97; FormatBox has no ini entry and keeps JPEG.
        QCOMPARE(Child<QComboBox>(&window, "FpsBox")->currentText(), QString("29.97"));
        QCOMPARE(Child<QComboBox>(&window, "FormatBox")->currentText(), QString("JPEG"));
    }

    void fieldsKeepValuesByTheirRules() {
        MainWindow window(Options(FreshDir()));
        auto* width = Child<QLineEdit>(&window, "WidthEdit");
        // Width is checked when editing finishes: 50 rises to the minimum 100, 4500 falls to the
        // maximum 4000, and non-numeric text gives 1280, the default rather than the 100 before
        // it.
        for (const auto& [typed, kept] : {std::pair{"50", "100"}, {"abc", "1280"}, {"4500", "4000"}}) {
            width->setText(typed);
            emit width->editingFinished();
            QCOMPARE(width->text(), QString(kept));
        }
        // The last clamped value reaches the settings.
        QCOMPARE(window.Settings().outputWidth, 4000);

        auto* pause = Child<QLineEdit>(&window, "PauseEdit");
        pause->clear();  // the rule runs on every change: an empty field shows 1 at once
        QCOMPARE(pause->text(), QString("1"));
        // Setting 2000 shows 1000 at once, and BlocksEdit below clamps 250 to 100 the same way,
        // with no editingFinished needed.
        pause->setText("2000");
        QCOMPARE(pause->text(), QString("1000"));
        auto* blocks = Child<QLineEdit>(&window, "BlocksEdit");
        blocks->setText("250");
        QCOMPARE(blocks->text(), QString("100"));
        QCOMPARE(window.Settings().blocks, 100);

        auto* fps = Child<QComboBox>(&window, "FpsBox");
        // In the editable fps box, text that is not a number gives 0, 300 is cut to 200, and 29.97
        // is kept as typed.
        for (const auto& [typed, kept] : {std::pair{"abc", "0"}, {"300", "200"}, {"29.97", "29.97"}}) {
            fps->setEditText(typed);
            emit fps->lineEdit()->editingFinished();
            QCOMPARE(fps->currentText(), QString(kept));
        }
        QCOMPARE(window.Settings().saveFps, 29.97);

        auto* ffmpeg = Child<QLineEdit>(&window, "FfmpegEdit");
        ffmpeg->setText("/typed/ffmpeg");
        emit ffmpeg->editingFinished();
        QCOMPARE(window.Settings().ffmpegPath, std::string());  // only "Select" changes it
    }

    void presetsTransformsAndColour() {
        MainWindow window(Options(FreshDir()));
        // A size preset fills the width field and both size settings at once.
        Child<QAction>(&window, "Size4096x2160")->trigger();
        QCOMPARE(Child<QLineEdit>(&window, "WidthEdit")->text(), QString("4096"));
        QCOMPARE(window.Settings().outputWidth, 4096);
        QCOMPARE(window.Settings().outputHeight, 2160);
        // A table preset sets columns and rows together.
        Child<QAction>(&window, "Table7x7")->trigger();
        QCOMPARE(Child<QComboBox>(&window, "ColumnsBox")->currentText(), QString("7"));
        QCOMPARE(Child<QComboBox>(&window, "RowsBox")->currentText(), QString("7"));

        Child<QAction>(&window, "Rotate90")->trigger();
        Child<QAction>(&window, "MirrorLeftRight")->trigger();
        Child<QAction>(&window, "MirrorUpDown")->trigger();
        QCOMPARE(window.Settings().rotation, 90);
        QVERIFY(window.Settings().mirrorLeftRight && window.Settings().mirrorUpDown);
        // The rotation actions are exclusive: checking Rotate270 clears Rotate90.
        Child<QAction>(&window, "Rotate270")->trigger();
        QVERIFY(!Child<QAction>(&window, "Rotate90")->isChecked());
        // DefaultValues resets rotation and mirrors; the expected settings show it keeps the
        // 4096x2160 size and the 7x7 table that the presets set.
        Child<QAction>(&window, "DefaultValues")->trigger();
        QVERIFY(Child<QAction>(&window, "Rotate0")->isChecked());
        QVERIFY(!Child<QAction>(&window, "MirrorLeftRight")->isChecked());
        PlayerSettings expected;
        expected.outputWidth = 4096;
        expected.outputHeight = 2160;
        expected.columns = expected.rows = 7;
        QCOMPARE(window.Settings(), expected);

        // The colour dialog starts on its own last choice, black at first.
        auto* swatch = Child<QFrame>(&window, "ColorSwatch");
        // Two scripted answers: red for the first dialog, and no colour for the second, which
        // counts as a cancel.
        dialogs_.colors = {QColor(255, 0, 0), std::nullopt};
        QTest::mouseClick(swatch, Qt::LeftButton);
        // QColor(255, 0, 0) is stored as 0x0000ff, red in the low byte, as PrepareCanvas reads it.
        QCOMPARE(window.Settings().borderColor, 0x0000ff);
        QCOMPARE(swatch->palette().color(QPalette::Window), QColor(255, 0, 0));
        // A right click opens the dialog too; its empty answer keeps red.
        QTest::mouseClick(swatch, Qt::RightButton);
        QCOMPARE(window.Settings().borderColor, 0x0000ff);  // cancelled
        QCOMPARE(dialogs_.colorStarts, QList<QColor>({QColor(Qt::black), QColor(255, 0, 0)}));
    }

    // Each row pairs a button with the menu entry of the same command; the button name is the
    // caption with its spaces removed plus Button, so Set begin gives SetbeginButton.
    void eachCommandIsOneActionSharedByItsButtonAndMenus_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("inListMenu");
        QTest::newRow("add") << "AddFilesButton" << "FileMenu" << "Add video files" << true;
        QTest::newRow("delete") << "DeleteSelectedButton" << "FileMenu" << "Delete selected files" << true;
        QTest::newRow("clear") << "ClearListButton" << "FileMenu" << "Clear list" << true;
        QTest::newRow("twins") << "DeleteTwinsButton" << "ListContextMenu" << "Delete twins" << true;
        QTest::newRow("sort") << "SortButton" << "ListContextMenu" << "Sort" << true;
        for (const char* caption : {"Set begin", "Set end", "Select all", "Backward", "Forward"})
            QTest::newRow(caption) << QString(caption).remove(' ') + "Button" << "SelectionMenu" << caption << false;
        for (const char* caption : {"Play", "Pause", "Stop", "Previous", "Next"})
            QTest::newRow(caption) << QString(caption) + "Button" << "PlaybackMenu" << caption << false;
        // An empty menu name means the entry is searched among all of the window's actions.
        QTest::newRow("select ffmpeg") << "SelectFfmpegButton" << "" << "Select" << false;
    }
    void eachCommandIsOneActionSharedByItsButtonAndMenus() {
        QFETCH(QString, button);
        QFETCH(QString, menu);
        QFETCH(QString, entry);
        QFETCH(bool, inListMenu);
        // A fresh program directory has no MediaProbe, so no file is probed here.
        MainWindow window(Options(FreshDir(), FreshDir()));
        auto* pushButton = Child<QPushButton>(&window, button.toUtf8());
        QAction* action = nullptr;
        if (menu.isEmpty()) {
            // If several actions match, the last one found is kept.
            for (QAction* a : window.findChildren<QAction*>())
                if (a->text() == entry) action = a;
        } else {
            for (QAction* a : Child<QMenu>(&window, menu.toUtf8())->actions())
                if (a->text() == entry) action = a;
        }
        QVERIFY2(action, qPrintable(entry));
        QSignalSpy triggered(action, &QAction::triggered);
        // One click must fire the action exactly once, showing the button and the entry share one
        // command.
        pushButton->click();
        QCOMPARE(triggered.count(), 1);
        action->setEnabled(false);  // the button follows its action
        QVERIFY(!pushButton->isEnabled());
        // Only the list commands also appear in the list's context menu.
        QCOMPARE(Child<QMenu>(&window, "ListContextMenu")->actions().contains(action), inListMenu);
    }

    void batchEntriesAreTheSameActionsInTheMenuAndTheListMenu() {
        MainWindow window(Options(FreshDir(), FreshDir()));
        QList<QAction*> batch = Child<QMenu>(&window, "BatchMenu")->actions();
        QCOMPARE(batch.size(), 4);
        QList<QAction*> listMenu = Child<QMenu>(&window, "ListContextMenu")->actions();
        // The batch entries are the same QAction objects, in the same order, at the end of the
        // list menu.
        QCOMPARE(listMenu.mid(listMenu.size() - 4), batch);
    }

    void selectionStepAsksMediaProbe() {
        const QString dir = FreshDir();
        const QString video = dir + "/coded clip.mkv";
        // 60 frames at 64x48; the panel reports 25 fps, so 2.4 seconds prints as 2 sec.
        WriteCodedVideo(video.toStdString(), {.frames = 60, .width = 64, .height = 48});
        const QString broken = dir + "/not a video.mp4";
        WriteFile(broken, "no video here");

        // A generous wait for a loaded machine; the entry without an answer costs all of it.
        MainWindowOptions options = Options(FreshDir());
        options.probeTiming.tries = 25;
        MainWindow window(options);
        dialogs_.openFiles = {{video, broken}};
        Child<QPushButton>(&window, "AddFilesButton")->click();

        // The first added file becomes current and is probed at once.
        QVERIFY(window.FileInfoKnown());
        QCOMPARE(Panel(&window, 1), QString("64x48@25 [FFV1]"));
        QCOMPARE(Panel(&window, 2), QString("0:00:02 (2 sec)"));
        QCOMPARE(Panel(&window, 3), SizePanelText(QFileInfo(video).size()));
        QCOMPARE(Panel(&window, 4), TimePanelText(FileCreationTime(video)));
        auto* area = Child<QSlider>(&window, "TrackBar1");
        // The area slider spans frames 0 to 59 and starts at 30, which is 60 / 2.
        QCOMPARE(area->maximum(), 59);
        QCOMPARE(area->value(), 30);
        QCOMPARE(window.windowTitle(), "Quiltor Video Player - " + video);
        // (1/2) is the current entry's number, counted from 1, over the list size.
        QCOMPARE(Child<QGroupBox>(&window, "GroupBoxFiles")->title(), QString("Files list (1/2)"));

        // MediaProbe writes no answer for the second entry: only the current file and
        // the list caption change.
        Child<QListWidget>(&window, "ListBox1")->setCurrentRow(1);
        // Selecting a row changes the current file even when no probe answer comes.
        QCOMPARE(window.CurrentFile(), broken);
        QCOMPARE(Child<QGroupBox>(&window, "GroupBoxFiles")->title(), QString("Files list (2/2)"));
        // The panels, slider and title still describe the first video.
        QCOMPARE(Panel(&window, 1), QString("64x48@25 [FFV1]"));
        QCOMPARE(area->maximum(), 59);
        QCOMPARE(window.windowTitle(), "Quiltor Video Player - " + video);

        // Clearing the list resets the title and drops the count from the caption.
        Child<QPushButton>(&window, "ClearListButton")->click();
        QCOMPARE(window.windowTitle(), QString("Quiltor Video Player"));
        QCOMPARE(Child<QGroupBox>(&window, "GroupBoxFiles")->title(), QString("Files list"));
    }

    void missingMediaProbeChangesNothing() {
        // With an empty program directory there is no MediaProbe to run.
        MainWindow window(Options(FreshDir(), FreshDir()));
        dialogs_.openFiles = {{"/videos/a.mp4"}};
        Child<QPushButton>(&window, "AddFilesButton")->click();
        QCOMPARE(window.CurrentFile(), QString("/videos/a.mp4"));
        // The file is listed and current, but nothing about it is known: the panels stay blank and
        // the title carries no path.
        QVERIFY(!window.FileInfoKnown());
        for (int i = 1; i <= 4; ++i) QCOMPARE(Panel(&window, i), QString());
        QCOMPARE(window.windowTitle(), QString("Quiltor Video Player"));
    }

    // "Help > Manual" without the manual beside the programs says so in the window, with
    // the path it looked at, rather than only on standard error.
    void missingManualIsSaidInTheWindow() {
        // An empty program directory, so the manual cannot be beside the programs.
        const QString programs = FreshDir();
        MainWindow window(Options(FreshDir(), programs));
        Child<QAction>(&window, "ManualAction")->trigger();
        // Exactly one message, naming the exact path that was looked at.
        QCOMPARE(dialogs_.messages.size(), 1);
        QVERIFY2(dialogs_.messages[0].contains(programs + "/QuiltorVideoPlayer.html"), qPrintable(dialogs_.messages[0]));
        QVERIFY2(dialogs_.messages[0].contains("not installed"), qPrintable(dialogs_.messages[0]));
    }

    // A temporary folder open to others is refused: the message names it, and no
    // MediaProbe answer is written there (nor anywhere else).
    void refusedTemporaryFolderIsShownAndLeftAlone() {
        const QString runtime = FreshDir();
        const QString folder = runtime + "/QuiltorVideoPlayer";
        QVERIFY(QDir().mkdir(folder));
        // These permissions open the folder to group and others, which makes
        // PrepareTemporaryFolder refuse it.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        // XDG_RUNTIME_DIR points the folder lookup into the fresh directory and is restored right
        // after, so later tests see the previous value.
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        const auto temporary = PrepareTemporaryFolder();
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        // On refusal the result is false and carries the message handed to the window below.
        QVERIFY(!temporary);

        const QString video = FreshDir() + "/clip.mkv";
        WriteCodedVideo(video.toStdString(), {.frames = 10, .width = 32, .height = 16});
        MainWindowOptions options = Options(FreshDir());
        // A cleared temporaryFolder plus the refusal text tells the window it has no temporary
        // folder; it shows that text once while being built.
        options.temporaryFolder.clear();
        options.temporaryFolderRefusal = QString::fromStdString(temporary.message());
        MainWindow window(options);
        QCOMPARE(dialogs_.messages.size(), 1);
        QVERIFY2(dialogs_.messages[0].contains(folder), qPrintable(dialogs_.messages[0]));
        QVERIFY2(dialogs_.messages[0].contains("open to group or others"), qPrintable(dialogs_.messages[0]));

        // With no folder to receive an answer, the file is listed but never probed.
        window.AddPaths({video});
        QCOMPARE(window.CurrentFile(), video);
        QVERIFY(!window.FileInfoKnown());
        QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        // The root is checked too, since an empty folder path joined with the answer name would
        // land there.
        QVERIFY(!QFileInfo::exists("/" + QString(kProbeAnswerName)));
    }

    void listButtonsEditTheList() {
        MainWindow window(Options(FreshDir(), FreshDir()));
        // b.avi appears twice and A.avi starts with a capital, to exercise twin removal and
        // sorting.
        window.AddPaths({"b.avi", "A.avi", "c.avi", "b.avi"});
        auto* list = Child<QListWidget>(&window, "ListBox1");
        Child<QPushButton>(&window, "DeleteTwinsButton")->click();
        // Twin removal keeps the first occurrence where it was.
        QCOMPARE(window.Files().Entries(), QStringList({"b.avi", "A.avi", "c.avi"}));
        Child<QPushButton>(&window, "SortButton")->click();
        QCOMPARE(window.Files().Entries(), QStringList({"A.avi", "b.avi", "c.avi"}));
        // After sorting no row is current.
        QCOMPARE(list->currentRow(), -1);
        // The caption still shows (1/4) from the four entries first added: neither twin removal
        // nor sorting rewrites it.
        QCOMPARE(Child<QGroupBox>(&window, "GroupBoxFiles")->title(), QString("Files list (1/4)"));  // kept

        // Rows 0 and 2 are A.avi and c.avi; deleting them leaves b.avi and no current entry, hence
        // (0/1).
        list->item(0)->setSelected(true);
        list->item(2)->setSelected(true);
        Child<QPushButton>(&window, "DeleteSelectedButton")->click();
        QCOMPARE(window.Files().Entries(), QStringList({"b.avi"}));
        QCOMPARE(Child<QGroupBox>(&window, "GroupBoxFiles")->title(), QString("Files list (0/1)"));

        dialogs_.openFiles = {{}};  // a cancelled dialog adds nothing
        Child<QPushButton>(&window, "AddFilesButton")->click();
        QCOMPARE(window.Files().Count(), 1);
    }

    void closeWritesBothFilesAndTheNextStartRestoresThem() {
        const QString config = FreshDir();
        {
            MainWindow window(Options(config, FreshDir()));
            window.AddPaths({"/v/one.mp4", "/v/two, three.mp4"});
            // QComboBox emits activated only for user choices, so it is emitted here by hand for
            // the window to take index 5, six columns.
            Child<QComboBox>(&window, "ColumnsBox")->setCurrentIndex(5);
            emit Child<QComboBox>(&window, "ColumnsBox")->activated(5);
            QTest::mouseClick(Child<QCheckBox>(&window, "TimeStampCheckBox"), Qt::LeftButton);
            QVERIFY(window.Settings().timeStamp);
            // The scripted file dialog answers with a path holding a space.
            dialogs_.openFile = {"/opt/ff mpeg/ffmpeg"};
            Child<QPushButton>(&window, "SelectFfmpegButton")->click();
            QCOMPARE(dialogs_.openFileRequests, QStringList{"Select: FFMPEG (ffmpeg)"});
            // Shown, then closed as by the close box; the enclosing block ends the window before
            // the files are read.
            window.show();
            QVERIFY(window.close());
        }
        QVERIFY(QFile::exists(config + "/QuiltorVideoPlayer.ini"));
        // files.list holds one path per line with CRLF endings, keeping commas and spaces as they
        // are.
        QCOMPARE(QByteArray::fromStdString(ReadFile((config + "/files.list").toStdString())),
                 QByteArray("/v/one.mp4\r\n/v/two, three.mp4\r\n"));
        // The ini writes the path unquoted, space included.
        QVERIFY(ReadFile((config + "/QuiltorVideoPlayer.ini").toStdString()).find("FFMPEG=/opt/ff mpeg/ffmpeg\n") !=
                std::string::npos);
        QVERIFY(ReadFile((config + "/QuiltorVideoPlayer.ini").toStdString()).find("TIME_STAMP=1\n") !=
                std::string::npos);

        // On restart the first entry becomes the current file, the settings come back, and no
        // message is raised.
        MainWindow again(Options(config, FreshDir()));
        QCOMPARE(again.Files().Entries(), QStringList({"/v/one.mp4", "/v/two, three.mp4"}));
        QCOMPARE(again.CurrentFile(), QString("/v/one.mp4"));
        QCOMPARE(again.Settings().columns, 6);
        QCOMPARE(again.Settings().ffmpegPath, std::string("/opt/ff mpeg/ffmpeg"));
        QVERIFY(again.Settings().timeStamp);
        QVERIFY(Child<QCheckBox>(&again, "TimeStampCheckBox")->isChecked());
        QCOMPARE(Child<QGroupBox>(&again, "GroupBoxFiles")->title(), QString("Files list (1/2)"));
        QVERIFY(dialogs_.messages.isEmpty());
    }

    void closeTellsThePresenterAndThePixelPumpToExit() {
        // A mailbox for messages to the presenter; its error text fails the test if it cannot be
        // made.
        auto presenter = quiltor::ipc::PresenterMailbox::create();
        QVERIFY2(presenter, presenter.message().c_str());
        QProcess pump;
        // PixelPump runs under the name QLMX, the name the readiness check below looks for.
        pump.start(QString::fromStdString(ProgramPath("PixelPump")), {"QLMX"});
        QVERIFY(pump.waitForStarted());
        // Waits up to 20 seconds for the pump to be running before the window is built.
        QTRY_VERIFY_WITH_TIMEOUT(quiltor::ipc::IsPixelPumpRunning("QLMX"), 20000);

        const QString config = FreshDir();
        MainWindow window(Options(config, FreshDir()));
        window.show();
        QVERIFY(window.close());
        // Besides writing both files, closing posts exit to the presenter and ends the pump.
        QCOMPARE(QString::fromStdString(presenter->poll()), QString("exit"));
        QVERIFY(pump.waitForFinished(20000));
        QVERIFY(QFile::exists(config + "/QuiltorVideoPlayer.ini"));
        QVERIFY(QFile::exists(config + "/files.list"));
    }

    void exitFromTheMenuWritesNeither() {
        const QString config = FreshDir();
        MainWindow window(Options(config, FreshDir()));
        window.AddPaths({"/v/one.mp4"});
        window.show();
        // ExitAction ends the application without the close steps that save.
        Child<QAction>(&window, "ExitAction")->trigger();
        window.close();  // the window goes as the application ends
        QVERIFY(!QFile::exists(config + "/QuiltorVideoPlayer.ini"));
        QVERIFY(!QFile::exists(config + "/files.list"));
    }

    void unwritableFolderIsReported() {
        // The config folder does not exist, so both writes fail on close.
        MainWindow window(Options(FreshDir() + "/gone", FreshDir()));
        window.show();
        window.close();
        // One message per file, the ini first and the list second.
        QCOMPARE(dialogs_.messages.size(), 2);
        QVERIFY2(dialogs_.messages[0].contains("/gone/QuiltorVideoPlayer.ini"), qPrintable(dialogs_.messages[0]));
        QVERIFY2(dialogs_.messages[1].contains("/gone/files.list"), qPrintable(dialogs_.messages[1]));
    }

    void sigtermClosesLikeTheCloseBox() {
        const QString config = FreshDir();
        MainWindow window(Options(config, FreshDir()));
        window.AddPaths({"/v/kept.mp4"});
        // Installs the termination-signal handling for this window before the signal is raised.
        CloseOnTerminationSignals(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // raise delivers SIGTERM to this process; QTRY_VERIFY keeps the event loop running until
        // the window has closed.
        raise(SIGTERM);
        QTRY_VERIFY(!window.isVisible());
        // The signal path writes the same files as the close box.
        QCOMPARE(QByteArray::fromStdString(ReadFile((config + "/files.list").toStdString())),
                 QByteArray("/v/kept.mp4\r\n"));
        QVERIFY(QFile::exists(config + "/QuiltorVideoPlayer.ini"));
    }

    void thumbnailGroupsFollowTheButtonPanel() {
        // Widths 600 and 601 give the same group width, and a 10-pixel panel gives 0.
        QCOMPARE(ThumbnailGroupWidth(600), 194);
        QCOMPARE(ThumbnailGroupWidth(601), 194);  // the division truncates
        QCOMPARE(ThumbnailGroupWidth(10), 0);
        MainWindow window(Options(FreshDir(), FreshDir()));
        // Tab 1 is Playback, made current before the window is shown.
        Child<QTabWidget>(&window, "PageControl1")->setCurrentIndex(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int width : {700, 1000}) {
            window.resize(width, 500);
            auto* panel = Child<QWidget>(&window, "AreaButtonPanel");
            // Layout settles only after the resize events, so QTRY waits until the end frame group
            // matches the width computed for the panel's new size.
            QTRY_COMPARE(Child<QGroupBox>(&window, "EndframeGroup")->width(), ThumbnailGroupWidth(panel->width()));
            QCOMPARE(Child<QGroupBox>(&window, "BeginframeGroup")->width(), ThumbnailGroupWidth(panel->width()));
        }
        window.hide();
    }

    // Space, the arrows and Esc are actions of the "Playback" menu that only that tab hears.
    void playbackKeysActInThePlaybackTabOnly() {
        MainWindow window(Options(FreshDir(), FreshDir()));
        auto* playback = Child<QWidget>(&window, "TabSheetPlayback");
        const QList<QAction*> menu = Child<QMenu>(&window, "PlaybackMenu")->actions();
        const std::pair<const char*, Qt::Key> keys[] = {
            {"PlayOrPauseAction", Qt::Key_Space}, {"SeekBackAction", Qt::Key_Left}, {"SeekAheadAction", Qt::Key_Right},
            {"FasterAction", Qt::Key_Up},         {"SlowerAction", Qt::Key_Down},   {"LeaveZoomAction", Qt::Key_Escape}};
        for (const auto& [name, key] : keys) {
            auto* action = Child<QAction>(&window, name);
            QCOMPARE(action->shortcut(), QKeySequence(key));
            // WidgetWithChildrenShortcut on actions owned by the Playback tab lets these keys fire
            // only while focus is inside that tab.
            QCOMPARE(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
            QVERIFY2(playback->actions().contains(action), name);
            QVERIFY2(menu.contains(action), name);
        }

        auto* pages = Child<QTabWidget>(&window, "PageControl1");
        pages->setCurrentIndex(1);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* output = Child<QSlider>(&window, "TrackBar2");
        output->setFocus();
        // Focus must sit on the output slider, inside the Playback tab, for the shortcuts to fire.
        QTRY_COMPARE(QApplication::focusWidget(), output);
        auto* paceBox = Child<QComboBox>(&window, "PaceBox");
        // Down and Up step along the pace list, and the list shows where they are.
        struct Step {
            Qt::Key key;
            int pace;
        };
        // Starting at 0, Down gives 32 then 16, Up walks back to 32 and 0, and a further Up stays
        // at 0, the end of the list in that direction.
        for (const Step& step : {Step{Qt::Key_Down, 32}, Step{Qt::Key_Down, 16}, Step{Qt::Key_Up, 32},
                                 Step{Qt::Key_Up, 0}, Step{Qt::Key_Up, 0}}) {
            QTest::keyClick(output, step.key);
            QCOMPARE(window.Settings().pace, step.pace);
            QCOMPARE(paceBox->currentText(), QString::fromStdString(PaceCaption(step.pace)));
        }
        // The spies are made after the Playback keys, so only the keys pressed on the Files tab
        // are counted.
        QSignalSpy playOrPause(Child<QAction>(&window, "PlayOrPauseAction"), &QAction::triggered);
        QSignalSpy play(Child<QAction>(&window, "PlayAction"), &QAction::triggered);

        // On another tab the same keys are that tab's own.
        pages->setCurrentIndex(0);
        auto* list = Child<QListWidget>(&window, "ListBox1");
        list->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), list);
        // On the Files tab these keys go to the list: pace stays 0 and neither play action fires.
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Space, Qt::Key_Escape}) QTest::keyClick(list, key);
        QCOMPARE(window.Settings().pace, 0);
        QCOMPARE(playOrPause.count(), 0);
        QCOMPARE(play.count(), 0);
        window.hide();
    }

    // The zones around a 100-pixel picture at (10, 10) are numbered 1 to 9 row by row, 5 being the
    // picture itself.
    void aboutPictureFollowsTheCursor_data() {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<int>("picture");
        QTest::newRow("upper left") << QPoint(5, 5) << 1;
        // (10, 9) is one row above the top edge and (9, 10) one column left of it; (109, 109) is
        // the last pixel inside, and 110 on either axis is outside.
        QTest::newRow("above") << QPoint(10, 9) << 2;
        QTest::newRow("upper right") << QPoint(110, 0) << 3;
        QTest::newRow("left") << QPoint(9, 10) << 4;
        QTest::newRow("on the picture") << QPoint(10, 10) << 5;
        QTest::newRow("last pixel of the picture") << QPoint(109, 109) << 5;
        QTest::newRow("right") << QPoint(110, 50) << 6;
        QTest::newRow("lower left") << QPoint(0, 110) << 7;
        QTest::newRow("below") << QPoint(50, 110) << 8;
        QTest::newRow("lower right") << QPoint(500, 500) << 9;
    }
    void aboutPictureFollowsTheCursor() {
        QFETCH(QPoint, cursor);
        QFETCH(int, picture);
        const QRect rect(10, 10, 100, 100);
        QCOMPARE(AboutPictureFor(cursor, rect), picture);

        QWidget owner;
        AboutBox box("https://example.org", &owner);
        QCOMPARE(box.objectName(), QString("TAboutBox"));
        QCOMPARE(box.windowTitle(), QString("About program"));
        auto* first = Child<QLabel>(&box, "Image1");
        // The cursor is shifted by the rectangle's corner and mapped from Image1, so Image1's
        // top-left stands where that corner is; the box must pick the same picture as
        // AboutPictureFor.
        box.LookAt(first->mapToGlobal(cursor - rect.topLeft()));
        QCOMPARE(box.VisiblePicture(), picture);
    }
};

QUILTOR_QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"

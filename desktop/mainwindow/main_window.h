#pragma once
// TForm1, the main window: the tabs, the status bar, the menus, the settings shown
// in controls, the file list with its selection step, and the close steps.

#include <QMainWindow>
#include <QString>
#include <array>

#include "mainwindow/file_list.h"
#include "mainwindow/media_probe.h"
#include "settings/player_settings.h"

class QActionGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSlider;
class QTabWidget;

namespace quiltor::desktop {

class UserDialogs;
class AboutBox;

// Each of the three thumbnail groups is a third of the button panel under them, less 6.
int ThumbnailGroupWidth(int buttonPanelWidth);

struct MainWindowOptions {
    QString programDirectory;  // the companion programs and the manual
    QString configDirectory;   // "QuiltorVideoPlayer.ini" and "files.list"
    QString temporaryFolder;   // the MediaProbe answer; empty when refused
    QString temporaryFolderRefusal;  // why it was refused, shown once at start
    UserDialogs* dialogs = nullptr;  // not owned
    ProbeTiming probeTiming;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const MainWindowOptions& options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Creates the windows that follow the main one, in their order, all hidden.
    void CreateSideWindows();

    const PlayerSettings& Settings() const { return settings_; }
    const FileList& Files() const { return files_; }
    const MediaInfo& Media() const { return media_; }
    bool FileInfoKnown() const { return fileInfoKnown_; }
    QString CurrentFile() const { return currentFile_; }
    QString SettingsPath() const;
    QString ListPath() const;

    // File list commands (buttons, menus and the list's context menu lead here).
    void AddFiles();
    void AddPaths(const QStringList& paths);
    void DeleteSelected();
    void ClearList();
    void DeleteTwins();
    void SortList();
    // Makes the entry current and runs the selection step, as a click does.
    void SelectEntry(int index);
    void SelectionStep();

    void SelectFfmpeg();
    void ShowAbout();
    void ExitWithoutSaving();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createMenus();
    QWidget* createFilesTab();
    QWidget* createPlaybackTab();
    QWidget* createShowParametersTab();
    QWidget* createSaveParametersTab();
    QWidget* createSourceVideoTab();
    void createStatusBar();
    void FitStatusPanels();
    void readSettings();
    void showSettings();
    void writeSettings();
    void readFileList();
    void writeFileList();

    void refreshList();
    void updateListCaption();
    void setRotation(int degrees);
    void setBorderColor(int value);
    void pickBorderColor();
    void applyIntegerRule(QLineEdit* field, IntegerField rule, int PlayerSettings::*target);
    bool eventFilter(QObject* watched, QEvent* event) override;

    MainWindowOptions options_;
    PlayerSettings settings_;
    FileList files_;
    MediaInfo media_;
    bool fileInfoKnown_ = false;
    QString currentFile_;
    bool exiting_ = false;
    bool refreshing_ = false;
    QColor lastPickedColor_ = Qt::black;

    QTabWidget* pages_ = nullptr;
    QGroupBox* listGroup_ = nullptr;
    QListWidget* list_ = nullptr;
    QSlider* areaTrackBar_ = nullptr;
    QWidget* areaButtonPanel_ = nullptr;
    std::array<QGroupBox*, 3> thumbnailGroups_{};
    std::array<QLabel*, 6> panels_{};

    QLineEdit* widthEdit_ = nullptr;
    QLineEdit* heightEdit_ = nullptr;
    QComboBox* framesBox_ = nullptr;
    std::array<QRadioButton*, 3> fitButtons_{};
    QComboBox* columnsBox_ = nullptr;
    QComboBox* rowsBox_ = nullptr;
    QLineEdit* blocksEdit_ = nullptr;
    QComboBox* borderWidthBox_ = nullptr;
    QFrame* colorSwatch_ = nullptr;
    QComboBox* endActionBox_ = nullptr;
    QLineEdit* pauseEdit_ = nullptr;
    QComboBox* fourccBox_ = nullptr;
    QComboBox* fpsBox_ = nullptr;
    QComboBox* formatBox_ = nullptr;
    QLineEdit* ffmpegEdit_ = nullptr;
    QComboBox* bitrateBox_ = nullptr;
    QLineEdit* shiftBackEdit_ = nullptr;

    QActionGroup* rotationGroup_ = nullptr;
    std::array<QAction*, 4> rotationActions_{};
    QAction* mirrorLeftRightAction_ = nullptr;
    QAction* mirrorUpDownAction_ = nullptr;
    QList<QAction*> sizePresetActions_;
    QList<QAction*> tablePresetActions_;
    QList<QAction*> listContextActions_;

    AboutBox* aboutBox_ = nullptr;
};

}  // namespace quiltor::desktop

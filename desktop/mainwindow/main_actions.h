#pragma once
// Every command of the main window as one QAction, made once. Menus, buttons and context
// menus show these same actions, so a command has one handler and one enabled state
// wherever it is offered. Each text is the caption of the command's menu entry.

#include <QList>
#include <array>

class QAction;
class QActionGroup;
class QObject;

namespace quiltor::desktop {

struct MainActions {
    // All owned by `owner`, named so that tests and the settings binding find them.
    explicit MainActions(QObject* owner);

    // "File" and the file list.
    QAction* addFiles;        // "Add video files"; the list's context menu says "Add files"
    QAction* deleteSelected;
    QAction* clearList;
    QAction* deleteTwins;
    QAction* sortList;
    QAction* saveVideo;    // Ctrl+S; also the button of "Save parameters"
    QAction* savePicture;  // Ctrl+P
    QAction* exit;

    // "View": rotation as one radio group (Rotate0 .. Rotate270), the mirrors, defaults.
    QActionGroup* rotationGroup;
    std::array<QAction*, 4> rotate;
    QAction* mirrorLeftRight;
    QAction* mirrorUpDown;
    QAction* defaultValues;
    // Context menus of the output size and table fields, in kSizePresets order and 2x2 .. 15x15.
    QList<QAction*> sizePresets;
    QList<QAction*> tablePresets;

    // "Batch mode" and the list's context menu: video for all, video for selected,
    // pictures for all, pictures for selected.
    std::array<QAction*, 4> batch;

    // "Selection" and the area buttons; the minute selections 5, 10, 15, 20, 30.
    QAction* setBegin;
    QAction* setEnd;
    QAction* selectAll;
    QAction* backward;
    QAction* forward;
    QAction* toBeginning;
    QAction* toEnd;
    std::array<QAction*, 5> selectMinutes;

    // "Playback" and the output buttons.
    QAction* play;
    QAction* pause;
    QAction* stop;
    QAction* previous;
    QAction* next;
    // "Playback" and the keys of the "Playback" tab (and of GridPresenter's window):
    // Space, Left, Right, Up, Down and Esc. They act only while that tab has the focus.
    QAction* playOrPause;
    QAction* seekBack;
    QAction* seekAhead;
    QAction* faster;
    QAction* slower;
    QAction* leaveZoom;
    QList<QAction*> playbackKeys() const { return {playOrPause, seekBack, seekAhead, faster, slower, leaveZoom}; }

    // "Help", and the ffmpeg buttons of "Save parameters".
    QAction* manual;
    QAction* onlineHelp;
    QAction* about;
    QAction* selectFfmpeg;
    QAction* downloadFfmpeg;
};

inline constexpr std::array<int, 5> kSelectionMinutes = {5, 10, 15, 20, 30};

}  // namespace quiltor::desktop

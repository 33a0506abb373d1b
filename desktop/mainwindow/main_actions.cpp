/*
 * Builds the main window's actions for its menus and the Playback tab, each with a caption and an
 * object name, and keeps the pointers in public members for the window to place and connect. Fixed
 * actions are made in the initializer list. The rotations, size presets, table presets and minute
 * selections come from loops over constant tables, so their counts follow those tables. Shortcuts
 * and the rotation group's exclusive checking are set once the actions exist.
 */
#include "mainwindow/main_actions.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <utility>

#include "mainwindow/controls.h"
#include "settings/player_settings.h"

namespace quiltor::desktop {
namespace {

// Every action goes through MakeAction, so all of them get the same handling of owner, caption and
// object name.
QAction* Make(QObject* owner, const QString& text, const QString& name) { return MakeAction(owner, text, name); }

// Same as Make, then checkable, so the action keeps a checked state that flips on each trigger.
QAction* MakeCheckable(QObject* owner, const QString& text, const QString& name) {
    QAction* action = Make(owner, text, name);
    action->setCheckable(true);
    return action;
}

}  // namespace

// The second string of each action is its object name; it is kept apart from the caption, so a
// caption can change while the name stays.
MainActions::MainActions(QObject* owner)
    : addFiles(Make(owner, "Add video files", "AddFilesAction")),
      deleteSelected(Make(owner, "Delete selected files", "DeleteSelectedAction")),
      clearList(Make(owner, "Clear list", "ClearListAction")),
      deleteTwins(Make(owner, "Delete twins", "DeleteTwinsAction")),
      sortList(Make(owner, "Sort", "SortAction")),
      saveVideo(Make(owner, "Save video", "SaveVideoAction")),
      savePicture(Make(owner, "Save picture", "SavePictureAction")),
      exit(Make(owner, "Exit", "ExitAction")),
      rotationGroup(new QActionGroup(owner)),
      mirrorLeftRight(MakeCheckable(owner, "Mirror left-right", "MirrorLeftRight")),
      mirrorUpDown(MakeCheckable(owner, "Mirror up-down", "MirrorUpDown")),
      defaultValues(Make(owner, "Default values", "DefaultValues")),
      batch{Make(owner, "Make quiltor video for all files", "VideoForAllAction"),
            Make(owner, "Make quiltor video for selected files", "VideoForSelectedAction"),
            Make(owner, "Make quiltor pictures for all files", "PicturesForAllAction"),
            Make(owner, "Make quiltor pictures for selected files", "PicturesForSelectedAction")},
      setBegin(Make(owner, "Set begin", "SetBeginAction")),
      setEnd(Make(owner, "Set end", "SetEndAction")),
      selectAll(Make(owner, "Select all", "SelectAllAction")),
      backward(Make(owner, "Backward", "BackwardAction")),
      forward(Make(owner, "Forward", "ForwardAction")),
      toBeginning(Make(owner, "To the begining", "ToTheBeginingAction")),
      toEnd(Make(owner, "To the end", "ToTheEndAction")),
      play(Make(owner, "Play", "PlayAction")),
      pause(Make(owner, "Pause", "PauseAction")),
      stop(Make(owner, "Stop", "StopAction")),
      previous(Make(owner, "Previous", "PreviousAction")),
      next(Make(owner, "Next", "NextAction")),
      playOrPause(Make(owner, "Play or pause", "PlayOrPauseAction")),
      seekBack(Make(owner, "Seek back", "SeekBackAction")),
      seekAhead(Make(owner, "Seek ahead", "SeekAheadAction")),
      faster(Make(owner, "Faster", "FasterAction")),
      slower(Make(owner, "Slower", "SlowerAction")),
      leaveZoom(Make(owner, "Leave zoom", "LeaveZoomAction")),
      manual(Make(owner, "Manual", "ManualAction")),
      onlineHelp(Make(owner, "On-line help", "OnlineHelpAction")),
      about(Make(owner, "About", "AboutAction")),
      selectFfmpeg(Make(owner, "Select", "SelectFfmpegAction")),
      downloadFfmpeg(Make(owner, "Download", "DownloadFfmpegAction")) {
    // These two keep Qt's default window-wide shortcut context, so they work wherever the focus is
    // in the window, unlike the bare keys below.
    saveVideo->setShortcut(QKeySequence("Ctrl+S"));
    savePicture->setShortcut(QKeySequence("Ctrl+P"));
    // Space goes to playOrPause, the arrow keys to seeking and pace, and Escape to leaveZoom.
    const std::pair<QAction*, Qt::Key> keys[] = {{playOrPause, Qt::Key_Space}, {seekBack, Qt::Key_Left},
                                                 {seekAhead, Qt::Key_Right},   {faster, Qt::Key_Up},
                                                 {slower, Qt::Key_Down},       {leaveZoom, Qt::Key_Escape}};
    for (const auto& [action, key] : keys) {
        action->setShortcut(QKeySequence(key));
        // Bare keys that other windows use for themselves: only the "Playback" tab, which
        // adds these actions, hears them.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    // Checking one rotation unchecks the one checked before, so at most one of the four is checked
    // at a time.
    rotationGroup->setExclusive(true);
    for (int i = 0; i < 4; ++i) {
        // i runs from 0 to 3: i = 3 gives the caption "Rotate 270°" and the name "Rotate270".
        const int degrees = i * 90;
        rotate[i] =
            MakeCheckable(owner, QStringLiteral("Rotate %1°").arg(degrees), QStringLiteral("Rotate%1").arg(degrees));
        rotationGroup->addAction(rotate[i]);
    }
    // Starts at 0 degrees, so one rotation is checked before the user picks any.
    rotate[0]->setChecked(true);
    // One action per size preset, named "Size" followed by its caption, so the name changes
    // whenever the caption does.
    for (const SizePreset& preset : kSizePresets)
        sizePresets << Make(owner, preset.caption, QStringLiteral("Size%1").arg(preset.caption));
    // Both bounds are included: for n = 3 the caption is "3x3" and the name is "Table3x3".
    for (int n = kFirstTablePreset; n <= kLastTablePreset; ++n)
        tablePresets << Make(owner, QStringLiteral("%1x%1").arg(n), QStringLiteral("Table%1x%1").arg(n));
    // A value of 5 in kSelectionMinutes would give the caption "Select 5 minutes" and the name
    // "Select5MinutesAction".
    for (std::size_t i = 0; i < kSelectionMinutes.size(); ++i)
        selectMinutes[i] = Make(owner, QStringLiteral("Select %1 minutes").arg(kSelectionMinutes[i]),
                                QStringLiteral("Select%1MinutesAction").arg(kSelectionMinutes[i]));
}

}  // namespace quiltor::desktop

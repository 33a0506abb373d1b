#pragma once
// The "Files" tab: the file list (a FileList shown in ListBox1), its caption, its five
// buttons and its context menu. The list commands change the FileList and show it again;
// whenever an entry becomes current the page asks for the selection step.

#include <QStringList>
#include <QWidget>
#include <vector>

#include "mainwindow/file_list.h"

class QGroupBox;
class QListWidget;

namespace quiltor::desktop {

struct MainActions;
class UserDialogs;

class FilesPage : public QWidget {
    Q_OBJECT
public:
    FilesPage(const MainActions& actions, UserDialogs* dialogs, QWidget* parent = nullptr);

    const FileList& Files() const { return files_; }
    // Positions of the selected entries, in list order.
    std::vector<int> SelectedRows() const;

    // The list commands; the main window connects them to their actions.
    void AddFiles();
    void AddPaths(const QStringList& paths);
    void DeleteSelected();
    void ClearList();
    void DeleteTwins();
    void SortList();
    // Makes the entry current and asks for the selection step, as a click does.
    void SelectEntry(int index);
    // Makes the entry current without the selection step (Previous and Next run it after).
    void MakeCurrent(int index);
    // The list as read from "files.list" at start-up; the first entry becomes current.
    void SetEntries(const QStringList& entries);

signals:
    // The current entry changed: the selection step runs on it.
    void currentEntryChosen();
    // A double click on an entry: the table plays it from its start.
    void entryDoubleClicked();
    void listCleared();

private:
    void refreshList();
    void updateCaption();

    UserDialogs* dialogs_;
    FileList files_;
    bool refreshing_ = false;  // the list's own row changes while it is refilled are no choice
    QGroupBox* listGroup_ = nullptr;
    QListWidget* list_ = nullptr;
};

}  // namespace quiltor::desktop

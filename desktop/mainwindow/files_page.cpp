/*
 * Builds the Files tab around a FileList and shows it in a list widget. Each command changes the
 * FileList first and then fills the widget again from it. refreshing_ is set while the widget is
 * refilled, so the row changes that refilling causes are not taken as the user's choice. Only a
 * user's row change, SelectEntry and SetEntries emit currentEntryChosen.
 */
#include "mainwindow/files_page.h"

#include <algorithm>

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionMenuItem>
#include <QVBoxLayout>

#include "mainwindow/controls.h"
#include "mainwindow/main_actions.h"
#include "mainwindow/user_dialogs.h"

namespace quiltor::desktop {
namespace {

// A menu that shows some of the shared actions under a caption of its own: the list's
// "Add files" is the same command as the File menu's "Add video files".
class CaptionedMenu : public QMenu {
public:
    using QMenu::QMenu;
    // The caption applies only inside this menu; the action's own text stays the same everywhere
    // else.
    void AddAction(QAction* action, const QString& caption = {}) {
        addAction(action);
        if (!caption.isEmpty()) captions_.insert(action, caption);
    }

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenu::initStyleOption(option, action);
        // Only the text drawn for the item is replaced; the action behind it is untouched.
        if (const auto found = captions_.find(action); found != captions_.end()) option->text = *found;
    }

private:
    QHash<const QAction*, QString> captions_;
};

}  // namespace

FilesPage::FilesPage(const MainActions& actions, UserDialogs* dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs) {
    setObjectName("TabSheetFiles");
    listGroup_ = new QGroupBox("Files list", this);
    listGroup_->setObjectName("GroupBoxFiles");
    list_ = new QListWidget(listGroup_);
    list_->setObjectName("ListBox1");
    // Extended selection lets "Delete selected" act on several rows at once.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    (new QVBoxLayout(listGroup_))->addWidget(list_);

    struct Command { QAction* action; const char* caption; const char* name; };
    const Command commands[] = {
        {actions.addFiles, "Add files", "AddFilesButton"},
        {actions.deleteSelected, "Delete selected", "DeleteSelectedButton"},
        {actions.clearList, "Clear list", "ClearListButton"},
        {actions.deleteTwins, "Delete twins", "DeleteTwinsButton"},
        {actions.sortList, "Sort", "SortButton"},
    };
    auto* buttons = new QVBoxLayout;
    // Each button triggers its shared action and follows that action's enabled state.
    for (const Command& c : commands) buttons->addWidget(MakeCommandButton(this, c.action, c.caption, c.name));
    buttons->addStretch();

    // The list's context menu: the same commands and the batch entries.
    auto* menu = new CaptionedMenu(list_);
    menu->setObjectName("ListContextMenu");
    menu->AddAction(actions.addFiles, "Add files");
    for (QAction* action : {actions.deleteSelected, actions.clearList, actions.deleteTwins, actions.sortList})
        menu->AddAction(action);
    menu->addSeparator();
    for (QAction* action : actions.batch) menu->AddAction(action);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, menu,
            [this, menu](const QPoint& at) { menu->popup(list_->viewport()->mapToGlobal(at)); });

    // A change of the current entry by mouse or keyboard is the selection step.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row changes made while the list is being refilled are not the user's choice, so they do
        // not run the selection step.
        if (refreshing_) return;
        files_.SetCurrent(row);
        updateCaption();
        emit currentEntryChosen();
    });

    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { emit entryDoubleClicked(); });

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(listGroup_, 1);
    layout->addLayout(buttons);
}

void FilesPage::refreshList() {
    refreshing_ = true;
    list_->clear();
    list_->addItems(files_.Entries());
    // NoUpdate makes the row current without selecting it.
    list_->setCurrentRow(files_.Current(), QItemSelectionModel::NoUpdate);
    // With no current entry, the widget's current index is cleared as well.
    if (files_.Current() < 0) list_->setCurrentIndex(QModelIndex());
    // After a refill no row is selected, so a later "Delete selected" acts only on rows the user
    // has picked.
    list_->clearSelection();
    refreshing_ = false;
}

void FilesPage::updateCaption() { listGroup_->setTitle(files_.Caption()); }

void FilesPage::AddFiles() {
    const QStringList paths = dialogs_->OpenFiles(window(), "Add video files");
    // A cancelled dialog returns no paths, and then the list stays unchanged.
    if (paths.isEmpty()) return;
    AddPaths(paths);
}

void FilesPage::AddPaths(const QStringList& paths) {
    files_.Add(paths);
    refreshList();
    updateCaption();
    // The selection step runs on whichever entry is current after adding: the one that was current
    // before, or 0 when none was.
    SelectEntry(files_.Current());
}

std::vector<int> FilesPage::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
    // The selection model gives rows in the order they were picked, so they are sorted into list
    // order here.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FilesPage::DeleteSelected() {
    QList<int> rows;
    for (const int row : SelectedRows()) rows << row;
    // Deleting rows does not emit currentEntryChosen, even when the current entry is removed.
    files_.DeleteRows(rows);
    refreshList();
    updateCaption();
}

void FilesPage::ClearList() {
    files_.Clear();
    refreshList();
    // listCleared is emitted before the caption is set again.
    emit listCleared();
    updateCaption();
}

void FilesPage::DeleteTwins() {
    files_.DeleteTwins();
    // The refill shows the list without the removed copies and without any selection.
    refreshList();
}

void FilesPage::SortList() {
    files_.Sort();
    refreshList();
}

void FilesPage::SelectEntry(int index) {
    MakeCurrent(index);
    emit currentEntryChosen();
}

void FilesPage::MakeCurrent(int index) {
    files_.SetCurrent(index);
    refreshing_ = true;
    // An index out of range becomes -1, which leaves the widget with no current row.
    list_->setCurrentRow(files_.Current());
    refreshing_ = false;
    updateCaption();
}

void FilesPage::SetEntries(const QStringList& entries) {
    files_.Clear();
    files_.Add(entries);
    refreshList();
    updateCaption();
    // An empty list gives no selection step.
    if (files_.Count() > 0) SelectEntry(0);
}

}  // namespace quiltor::desktop

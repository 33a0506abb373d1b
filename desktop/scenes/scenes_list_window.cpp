/*
 * The scenes list window: a read-only grid that shows a SceneTable, a fields panel that edits its
 * current row, and the commands on a catalogue file. Edits flow from a control through EditField
 * to SceneTable::FieldChange and showRow; anything that changes rows or the current row calls
 * showTable, which redraws every row and writes the table's field texts back into the controls
 * with showing_ set, so the controls' change signals do not feed back. Save gives a copy of the
 * rows to a SceneSaveJob and ties its records to the rows when it ends; Verify and Report run on a
 * worker thread through runAside while busy_ disables the catalogue commands. catalogue_ names the
 * file last opened or saved, and catalogueInPlace refuses it once another file stands at that
 * path.
 */
#include "scenes/scenes_list_window.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <map>
#include <memory>

#include "common/file_identity.h"
#include "common/safe_file.h"
#include "mainwindow/controls.h"
#include "mainwindow/user_dialogs.h"
#include "scenes/catalogue_file.h"
#include "scenes/catalogue_report.h"
#include "scenes/save_progress_window.h"
#include "scenes/scene_cut.h"
#include "scenes/scene_database.h"

namespace quiltor::desktop {
namespace {

// The window title and the caption of every message box this window shows.
constexpr const char* kCaption = "Scenes list";

QString Text(const std::string& text) { return QString::fromStdString(text); }
// A path as the system spells it, and back.
std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromLocal(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// How a row shows its cut's verdict: a tint of the whole row.
QColor VerdictTint(CutVerdict verdict) {
    // Matches takes one tint, Differs and HashWithoutCut share another; NoCut, NoHash and any
    // other value give an invalid QColor, which showRow turns into the default brush.
    switch (verdict) {
        case CutVerdict::Matches: return QColor(0xd8, 0xf5, 0xd8);
        case CutVerdict::Differs:
        case CutVerdict::HashWithoutCut: return QColor(0xf8, 0xd0, 0xd0);
        case CutVerdict::NoCut:
        case CutVerdict::NoHash: break;
    }
    return QColor();
}

// True for the five columns whose boxes are refilled from SceneTable::Proposals on each showTable.
bool IsProposalColumn(int column) {
    return std::find(kProposalColumns.begin(), kProposalColumns.end(), column) != kProposalColumns.end();
}

struct FieldLook {
    int column;
    const char* label;
    const char* name;
};
// One entry for each of columns 1 to 13, in the order the controls are made and refreshed; column
// 0 has no field, and the name becomes the control's object name.
constexpr FieldLook kFieldLooks[] = {
    {kColumnScene, "Scene", "SceneBox"},          {kColumnPriority, "Priority", "PriorityBox"},
    {kColumnDate, "Date", "DateBox"},             {kColumnTime, "Time", "TimeBox"},
    {kColumnTitle, "Title", "TitleBox"},          {kColumnLocation, "Location", "LocationBox"},
    {kColumnLatitude, "Latitude", "LatitudeEdit"}, {kColumnLongitude, "Longitude", "LongitudeEdit"},
    {kColumnPersons, "Persons", "PersonsBox"},    {kColumnDescription, "Description", "DescriptionMemo"},
    {kColumnFile, "File", "FileEdit"},            {kColumnPosition, "Position", "PositionEdit"},
    {kColumnDuration, "Duration", "DurationEdit"},
};

}  // namespace

int CoordinateFieldWidth(const QWidget& field) {
    // The longest text a pick writes: a sign, three whole digits and twelve more.
    return field.fontMetrics().horizontalAdvance("-179.999999999999") + 16;
}

bool MaySaveAt(UserDialogs& dialogs, QWidget* parent, const QString& path, const std::vector<SceneRow>& rows) {
    // Checked first and by SameFile, so a path that reaches a scene's video under another spelling
    // is caught too.
    if (const int row = RowReadingFrom(rows, QFile::encodeName(path).toStdString())) {
        dialogs.ShowMessage(parent, kCaption,
                            QString("Can't save into \"%1\": it is the video of scene %2").arg(path).arg(row));
        return false;
    }
    const QFileInfo file(path);
    if (file.isDir()) {
        dialogs.ShowMessage(parent, kCaption, QString("Can't save into \"%1\": it is a folder").arg(path));
        return false;
    }
    // A symbolic link that points nowhere is not reported by exists, so it is tested separately
    // and also asked about.
    if (!file.exists() && !file.isSymLink()) return true;
    return dialogs.Ask(parent, "File exists", "Rewrite data?");
}

// makeActions runs first: makeFields, makeButtons and makeMenus all take the actions it creates.
ScenesListWindow::ScenesListWindow(const ScenesContext& context, QWidget* owner)
    : QMainWindow(owner, Qt::Window), context_(context) {
    setObjectName("TForm4");
    setWindowTitle(kCaption);
    makeActions();

    // The grid starts with one row; showTable sets the count from the table.
    grid_ = new QTableWidget(1, kSceneColumns);
    grid_->setObjectName("StringGrid1");
    QStringList headers;
    for (const SceneColumnLook& look : kSceneColumnLooks) headers << look.header;
    grid_->setHorizontalHeaderLabels(headers);
    for (int column = 0; column < kSceneColumns; ++column) grid_->setColumnWidth(column, kSceneColumnLooks[column].width);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid_->verticalHeader()->hide();  // column "N" numbers the rows
    grid_->verticalHeader()->setDefaultSectionSize(18);
    // Cells are changed only through the fields panel, never in the grid.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // showTable's setCurrentCell also fires this signal; showing_ keeps that redraw from reloading
    // the row, and row is -1 when no cell is current.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!showing_ && row >= 0) rowClicked(row + 1);
    });
    // A click on the row that is already current changes no current cell, so the click reloads
    // that row itself.
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { rowClicked(row + 1); });

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(grid_, 1);
    layout->addWidget(makeFields());
    layout->addWidget(makeButtons());
    setCentralWidget(central);
    makeMenus();
    catalogueLabel_ = new QLabel;
    catalogueLabel_->setObjectName("CatalogueLabel");
    statusBar()->addWidget(catalogueLabel_, 1);  // the catalogue in use, once there is one
    resize(809, 491);

    table_.ClearList();
    showTable();
    updateActions();
}

void ScenesListWindow::makeActions() {
    openAction_ = MakeAction(this, "Open", "OpenAction");
    openAction_->setShortcut(QKeySequence::Open);
    connect(openAction_, &QAction::triggered, this, &ScenesListWindow::Open);
    saveAction_ = MakeAction(this, "Save", "SaveAction");
    saveAction_->setShortcut(QKeySequence::Save);
    connect(saveAction_, &QAction::triggered, this, &ScenesListWindow::Save);
    verifyAction_ = MakeAction(this, "Verify", "VerifyAction");
    connect(verifyAction_, &QAction::triggered, this, &ScenesListWindow::Verify);
    reportAction_ = MakeAction(this, "Report", "ReportAction");
    connect(reportAction_, &QAction::triggered, this, &ScenesListWindow::Report);
    playCutAction_ = MakeAction(this, "Play cut", "PlayCutAction");
    connect(playCutAction_, &QAction::triggered, this, &ScenesListWindow::PlayCut);
    deleteAction_ = MakeAction(this, "Delete scene", "DeleteSceneAction");
    // Delete and Clear change rows and the current row, so the whole grid and the fields are
    // redrawn.
    connect(deleteAction_, &QAction::triggered, this, [this] {
        table_.DeleteScene();
        showTable();
    });
    clearAction_ = MakeAction(this, "Clear list", "ClearListAction");
    connect(clearAction_, &QAction::triggered, this, [this] {
        table_.ClearList();
        showTable();
    });
    mapAction_ = MakeAction(this, "Map", "MapAction");
    // The window only announces the request; CreateScenesCatalogue connects it to the map window.
    connect(mapAction_, &QAction::triggered, this, &ScenesListWindow::MapRequested);
}

void ScenesListWindow::makeMenus() {
    QMenu* file = menuBar()->addMenu("File");
    file->addAction(openAction_);
    file->addAction(saveAction_);
    file->addSeparator();
    file->addAction(verifyAction_);
    file->addAction(reportAction_);
    QMenu* scene = menuBar()->addMenu("Scene");
    scene->addAction(playCutAction_);
    scene->addAction(mapAction_);
    scene->addSeparator();
    scene->addAction(deleteAction_);
    scene->addAction(clearAction_);
}

void ScenesListWindow::updateActions() {
    // While a save runs its rows stay where they are, so its records can be tied to
    // them when it ends; a check or report keeps the catalogue it reads.
    const bool saving = SaveRunning();
    for (QAction* action : {openAction_, saveAction_, verifyAction_, reportAction_})
        action->setEnabled(!saving && !busy_);
    // A check or report leaves Delete and Clear enabled; Play cut and Map are never disabled here.
    for (QAction* action : {deleteAction_, clearAction_}) action->setEnabled(!saving);
}

// Save returns at once until this has been called.
void ScenesListWindow::SetProgressWindow(SaveProgressWindow* progress) {
    progress_ = progress;
    connect(progress_, &SaveProgressWindow::AbortRequested, this, [this] {
        // A save that has already ended ignores the abort, as Abort returns when the job is not
        // running.
        if (job_) job_->Abort();
    });
}

QWidget* ScenesListWindow::makeFields() {
    auto* panel = new QWidget;
    panel->setFixedHeight(218);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setVerticalSpacing(2);
    // Row and column of each field's label in the panel; its control follows the label.
    const std::map<int, std::pair<int, int>> places = {
        {kColumnScene, {0, 0}},    {kColumnPriority, {0, 2}}, {kColumnDate, {1, 0}},      {kColumnTime, {1, 2}},
        {kColumnTitle, {2, 0}},    {kColumnLocation, {3, 0}}, {kColumnLatitude, {4, 0}}, {kColumnLongitude, {4, 2}},
        {kColumnPersons, {5, 0}},  {kColumnFile, {6, 0}},     {kColumnPosition, {7, 0}}, {kColumnDuration, {7, 2}},
    };
    for (const FieldLook& look : kFieldLooks) {
        QWidget* control = nullptr;
        const int column = look.column;
        if (column == kColumnPriority) {
            priority_ = new QComboBox;
            for (int n = 1; n <= kPriorityCount; ++n) priority_->addItem(QString::number(n));
            // activated comes only from a user's pick, not from showTable's setCurrentIndex, so
            // showing the row never rewrites its cell.
            connect(priority_, &QComboBox::activated, this, [this](int index) {
                table_.PriorityChange(index);
                showRow(table_.CurrentRow());
            });
            control = priority_;
        } else if (column == kColumnDescription) {
            description_ = new QPlainTextEdit;
            // setPlainText in showTable fires this too; EditField drops it while showing_ is set.
            connect(description_, &QPlainTextEdit::textChanged, this,
                    [this] { EditField(kColumnDescription, description_->toPlainText()); });
            control = description_;
        } else if (column == kColumnScene || IsProposalColumn(column)) {
            auto* box = new QComboBox;
            box->setEditable(true);
            // Typed text is not added to the list: the lists come only from the cells, via
            // Proposals.
            box->setInsertPolicy(QComboBox::NoInsert);
            if (column == kColumnScene)
                for (const char* kind : kSceneKinds) box->addItem(kind);
            connect(box, &QComboBox::editTextChanged, this, [this, column](const QString& text) { EditField(column, text); });
            control = box;
        } else {
            auto* edit = new QLineEdit;
            connect(edit, &QLineEdit::textChanged, this, [this, column](const QString& text) { EditField(column, text); });
            // Wide enough for the longest text a map pick writes.
            if (column == kColumnLatitude || column == kColumnLongitude)
                edit->setMinimumWidth(CoordinateFieldWidth(*edit));
            control = edit;
        }
        control->setObjectName(look.name);
        // Indexed by column, so showTable finds each control again by casting this entry.
        fields_[column] = control;
        auto* label = new QLabel(QString(look.label) + ":");
        label->setBuddy(control);
        if (column == kColumnDescription) {
            auto* box = new QVBoxLayout;
            box->addWidget(label);
            box->addWidget(control, 1);
            // Description takes rows 0 to 7 of column 4 with its label above it.
            grid->addLayout(box, 0, 4, 8, 1);
            continue;
        }
        // Every column but Description has a place, and Description has left the loop above, so at
        // never throws here.
        const auto [row, at] = places.at(column);
        grid->addWidget(label, row, at);
        const bool wide = column == kColumnTitle || column == kColumnLocation || column == kColumnPersons ||
                          column == kColumnFile;
        if (column == kColumnLatitude) {
            auto* line = new QHBoxLayout;
            line->addWidget(control, 1);
            // The Latitude control shares its cell with a second Map button bound to the same
            // action.
            line->addWidget(MakeCommandButton(panel, mapAction_, "Map", "MapButton"));
            grid->addLayout(line, row, at + 1);
        } else {
            // Title, Location, Persons and File span columns 1 to 3.
            grid->addWidget(control, row, at + 1, 1, wide ? 3 : 1);
        }
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(4, 2);
    return panel;
}

QWidget* ScenesListWindow::makeButtons() {
    auto* bar = new QWidget;
    bar->setFixedHeight(41);
    auto* line = new QHBoxLayout(bar);
    line->addWidget(MakeCommandButton(bar, openAction_, "Open", "OpenButton"));
    line->addWidget(MakeCommandButton(bar, playCutAction_, "Play cut", "PlayCutButton"));
    line->addWidget(MakeCommandButton(bar, verifyAction_, "Verify", "VerifyButton"));
    line->addWidget(MakeCommandButton(bar, reportAction_, "Report", "ReportButton"));
    line->addStretch(1);
    line->addWidget(MakeCommandButton(bar, deleteAction_, "Delete scene", "DeleteButton"));
    line->addWidget(MakeCommandButton(bar, clearAction_, "Clear list", "ClearButton"));
    line->addWidget(MakeCommandButton(bar, saveAction_, "Save", "SaveButton"));
    return bar;
}

void ScenesListWindow::showEvent(QShowEvent* event) {
    // Centred on the main window the first time; where the user left it afterwards.
    if (QWidget* owner = parentWidget(); owner && !property("placed").toBool()) {
        move(owner->geometry().center() - rect().center());
        setProperty("placed", true);
    }
    QMainWindow::showEvent(event);
}

void ScenesListWindow::showRow(int row) {
    // A row is tinted only when it stands for a record and the last Verify gave that record a
    // verdict; a row with record 0 never is.
    const auto verdict = verdicts_.find(table_.Record(row));
    const bool checked = table_.Record(row) != 0 && verdict != verdicts_.end();
    const QColor tint = checked ? VerdictTint(verdict->second) : QColor();
    const QString tip = checked ? Text(VerdictText(verdict->second)) : QString();
    for (int column = 0; column < kSceneColumns; ++column) {
        auto* item = grid_->item(row - 1, column);
        // setRowCount adds rows without items, so items are created on first use.
        if (!item) grid_->setItem(row - 1, column, item = new QTableWidgetItem);
        item->setText(Text(table_.Cell(row, column)));
        item->setBackground(tint.isValid() ? QBrush(tint) : QBrush());
        item->setToolTip(tip);
    }
}

void ScenesListWindow::showTable() {
    // Set for the whole redraw so the control signals below and currentCellChanged are ignored.
    showing_ = true;
    catalogueLabel_->setText(catalogue_ ? "Catalogue: " + catalogue_->path : QString());
    grid_->setRowCount(table_.RowCount());
    for (int row = 1; row <= table_.RowCount(); ++row) showRow(row);
    // The current column is kept; with no current cell it is -1, so column 0 is used.
    grid_->setCurrentCell(table_.CurrentRow() - 1, std::max(0, grid_->currentColumn()));
    for (const FieldLook& look : kFieldLooks) {
        const int column = look.column;
        const QString text = Text(table_.FieldText(column));
        if (column == kColumnPriority) {
            priority_->setCurrentIndex(table_.PriorityIndex());
        } else if (column == kColumnDescription) {
            // A text that has not changed is not set again, which would move the cursor.
            if (description_->toPlainText() != text) description_->setPlainText(text);
        } else if (auto* box = qobject_cast<QComboBox*>(fields_[column])) {
            if (IsProposalColumn(column)) {
                // clear also empties the edit text, so the field's text is set after the list is
                // refilled.
                box->clear();
                for (const std::string& value : table_.Proposals(column)) box->addItem(Text(value));
            }
            box->setEditText(text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(fields_[column])) {
            if (edit->text() != text) edit->setText(text);
        }
    }
    showing_ = false;
}

void ScenesListWindow::rowClicked(int row) {
    table_.RowClick(row);
    showTable();
}

void ScenesListWindow::EditField(int column, const QString& text) {
    if (showing_) return;
    table_.FieldChange(column, text.toStdString());
    // Only the current row is redrawn; the proposal lists catch up when the row changes.
    showRow(table_.CurrentRow());
}

void ScenesListWindow::AddScene() {
    table_.AddScene();
    showTable();
}

void ScenesListWindow::NewScene(const QString& file, const QString& position, const QString& duration) {
    // AddScene carries the previous File, Position and Duration into the new row; these calls
    // replace them in the row and in the fields.
    table_.AddScene();
    table_.FieldChange(kColumnFile, file.toStdString());
    table_.FieldChange(kColumnPosition, position.toStdString());
    table_.FieldChange(kColumnDuration, duration.toStdString());
    showTable();
    ShowList();
}

void ScenesListWindow::ShowList() {
    show();
    raise();
}

// Used for map picks: the coordinates go into the current row, and showTable puts them in the
// fields.
void ScenesListWindow::SetCoordinates(const QString& latitude, const QString& longitude) {
    table_.FieldChange(kColumnLatitude, latitude.toStdString());
    table_.FieldChange(kColumnLongitude, longitude.toStdString());
    showTable();
}

void ScenesListWindow::Save() {
    // No second save, no save while a check or report runs, and no save before SetProgressWindow.
    if (SaveRunning() || busy_ || !progress_) return;
    UserDialogs& dialogs = *context_.dialogs;
    if (table_.IsEmpty()) {
        dialogs.ShowMessage(this, kCaption, "No data");
        return;
    }
    const QString chosen = dialogs.SaveFile(this, "Save", kCatalogueFilters, nullptr);
    if (chosen.isEmpty()) return;
    const QFileInfo chosenFile(chosen);
    // A dangling link counts as existing here, so its name is kept without ".sqlite" and MaySaveAt
    // then asks about it.
    const QString path = FromLocal(CatalogueFileName(Local(chosen), chosenFile.exists() || chosenFile.isSymLink()));
    std::vector<SceneRow> rows;
    // The job works on this copy; the fields stay editable during the save, and only Delete and
    // Clear are disabled so each row stays where its record will be tied.
    for (int row = 1; row <= table_.RowCount(); ++row) rows.push_back(table_.Row(row));
    // Checked on the final name, after ".sqlite" may have been added.
    if (!MaySaveAt(dialogs, this, path, rows)) return;
    auto database = PendingSceneDatabase::Open(QFile::encodeName(path).toStdString());
    if (!database) {
        dialogs.ShowMessage(this, kCaption, "Can't open database");
        return;
    }
    if (const Result<void> created = database->Database().Execute(CreateScenesStatement()); !created) {
        dialogs.ShowMessage(this, kCaption, Text(created.message()));
        return;
    }
    const PlayerSettings settings = context_.settings ? context_.settings() : PlayerSettings{};
    SceneSaveOptions options;
    options.ffmpeg = FfmpegProgram(settings.ffmpegPath);
    options.bitrateMbits = settings.bitrate;
    options.temporaryFolder = context_.temporaryFolder;
    // A positive count from the context is used as given; otherwise one ffmpeg per core, at most
    // one per row.
    options.parallelCuts = context_.parallelCuts > 0 ? context_.parallelCuts : ParallelCutsFor(rows.size());

    // With 3 rows the bar runs 0 to 4 and starts at 1; RowDone then sets it to the row just
    // inserted, 3 after the last.
    progress_->Bar()->setRange(0, static_cast<int>(rows.size()) + 1);
    progress_->Bar()->setValue(1);
    progress_->show();
    auto* job = new SceneSaveJob(std::move(rows), std::move(*database), options, this);
    job_ = job;
    savePath_ = path;
    // Both signals are connected before Start, which can emit Ended before it returns when the cut
    // folder or the insert statement cannot be made.
    connect(job, &SceneSaveJob::RowDone, progress_->Bar(), &QProgressBar::setValue);
    connect(job, &SceneSaveJob::Ended, this, [this, job](SaveEnd end, const QString& message, int saved) {
        // The job is deleted from the event loop, after its Ended signal has returned.
        job->deleteLater();
        saveEnded(end, message, saved);
    });
    job->Start();
    updateActions();
}

void ScenesListWindow::saveEnded(SaveEnd end, const QString& message, int saved) {
    progress_->hide();
    // The new file is the catalogue now: its records 1, 2, ... are the rows saved.
    if (end != SaveEnd::Stopped && saved > 0) {
        std::vector<long long> records;
        // The job inserts rows in table order as ids 1, 2, ..., so row n gets record n and rows
        // beyond saved get none.
        for (int id = 1; id <= saved; ++id) records.push_back(id);
        table_.SetRecords(records);
        // The file's identity is taken now, so catalogueInPlace can later tell when the path names
        // another file.
        catalogue_ = Catalogue{savePath_, FileIdentity(Local(savePath_))};
        // Old verdicts belonged to the previous catalogue's records.
        verdicts_.clear();
        showTable();
    }
    updateActions();
    context_.dialogs->ShowMessage(this, kCaption, message);
}

void ScenesListWindow::Open() {
    // Open can also be called directly, so the action's enabled state is checked again here.
    if (!openAction_->isEnabled()) return;
    UserDialogs& dialogs = *context_.dialogs;
    const QString path = dialogs.OpenFile(this, "Open", kCatalogueFilters);
    if (path.isEmpty()) return;
    auto file = CatalogueFile::Open(Local(path));
    if (!file) {
        dialogs.ShowMessage(this, kCaption, Text(file.message()));
        return;
    }
    // The file is opened and read before asking, so a file that cannot be read never prompts and
    // leaves the list as it was.
    auto scenes = file->Scenes();
    if (!scenes) {
        dialogs.ShowMessage(this, kCaption, QString("Can't read \"%1\": %2").arg(path, Text(scenes.message())));
        return;
    }
    if (!table_.IsEmpty() &&
        !dialogs.Ask(this, "Open", QString("Replace the scenes in the list with those of \"%1\"?").arg(path)))
        return;
    std::vector<SceneRow> rows;
    std::vector<long long> records;
    for (CatalogueScene& scene : *scenes) {
        rows.push_back(std::move(scene.row));
        records.push_back(scene.id);
    }
    table_.Load(std::move(rows), std::move(records));
    catalogue_ = Catalogue{path, FileIdentity(Local(path))};
    verdicts_.clear();
    showTable();
}

std::string ScenesListWindow::catalogueInPlace(const QString& command) {
    // An empty string means refused; the reason has already been shown.
    if (!catalogue_) {
        context_.dialogs->ShowMessage(this, kCaption,
                                      QString("%1 needs a catalogue: open one, or save the list first").arg(command));
        return {};
    }
    const std::string path = Local(catalogue_->path);
    if (FileIdentity(path) != catalogue_->identity) {
        context_.dialogs->ShowMessage(
            this, kCaption,
            QString("\"%1\" is no longer the file the list was read from or saved into; open it again")
                .arg(catalogue_->path));
        return {};
    }
    return path;
}

void ScenesListWindow::PlayCut() {
    UserDialogs& dialogs = *context_.dialogs;
    const int row = table_.CurrentRow();
    // A row with no record has no catalogue entry to read a cut from.
    if (table_.Record(row) == 0) {
        dialogs.ShowMessage(this, kCaption,
                            QString("Scene %1 has no stored cut: it was not read from a catalogue or saved into one")
                                .arg(row));
        return;
    }
    const std::string path = catalogueInPlace("Play cut");
    if (path.empty()) return;
    auto file = CatalogueFile::Open(path);
    // A failed open becomes a failed Cut result with the same code and message, so one test below
    // reports both.
    auto cut = file ? file->Cut(table_.Record(row))
                    : Result<std::optional<std::string>>::failure(file.code(), file.message());
    if (!cut) {
        dialogs.ShowMessage(this, kCaption, Text(cut.message()));
        return;
    }
    // A present record without a cut is a scene saved without its video.
    if (!*cut) {
        dialogs.ShowMessage(this, kCaption,
                            QString("Scene %1 has no stored cut: its cut failed when it was saved").arg(row));
        return;
    }
    // A folder of its own, removed when the next cut is played or the program ends.
    auto folder = context_.temporaryFolder.isEmpty()
                      ? Result<CutFolder>::failure(ErrorCode::Absent, "there is no temporary folder")
                      : CutFolder::Create(Local(context_.temporaryFolder));
    const std::string video = folder ? folder->path() + "/scene-" + std::to_string(row) + ".ogv" : std::string();
    const Result<void> written =
        folder ? WriteFileAtomically(video, **cut, {.mode = 0600, .extension = ""}) : Result<void>::failureOf(folder);
    if (!written) {
        dialogs.ShowMessage(this, kCaption,
                            QString("Can't play the cut of scene %1: %2").arg(row).arg(Text(written.message())));
        return;
    }
    // Replacing playFolder_ drops the previous cut's folder.
    playFolder_ = std::move(*folder);
    if (context_.play) context_.play(FromLocal(video));
}

template <typename Answer>
void ScenesListWindow::runAside(std::function<Answer()> work, std::function<void(Answer&)> done) {
    // busy_ disables Open, Save, Verify and Report until the work ends.
    busy_ = true;
    updateActions();
    // The answer is shared by both lambdas: the work fills it on the new thread before finished is
    // emitted, and done reads it afterwards on this window's thread.
    auto answer = std::make_shared<std::optional<Answer>>();
    QThread* thread = QThread::create([answer, work = std::move(work)] { answer->emplace(work()); });
    // The thread object goes when its work ends, even should the window be gone by then.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // With this as context, done is dropped should the window be gone when the thread ends.
    connect(thread, &QThread::finished, this, [this, answer, done = std::move(done)] {
        busy_ = false;
        updateActions();
        done(**answer);
    });
    thread->start();
}

void ScenesListWindow::Verify() {
    if (!verifyAction_->isEnabled()) return;
    const std::string path = catalogueInPlace("Verify");
    if (path.empty()) return;
    using Checks = Result<std::vector<CutCheck>>;
    // A result replaces every verdict at once, and showTable tints the rows from them.
    const auto show = [this, path](Checks& checks) {
        if (!checks) {
            context_.dialogs->ShowMessage(this, kCaption, Text(checks.message()));
            return;
        }
        verdicts_.clear();
        for (const CutCheck& check : *checks) verdicts_[check.id] = check.verdict;
        showTable();
        context_.dialogs->ShowMessage(this, kCaption, Text(VerifyMessage(path, *checks)));
    };
    // Only the path is captured by value, so the work reads no member of the window.
    runAside<Checks>([path] { return VerifyCatalogue(path); }, show);
}

void ScenesListWindow::Report() {
    if (!reportAction_->isEnabled()) return;
    const std::string path = catalogueInPlace("Report");
    if (path.empty()) return;
    if (context_.temporaryFolder.isEmpty()) {
        context_.dialogs->ShowMessage(this, kCaption, "Can't make the report: there is no temporary folder");
        return;
    }
    // The folder and the time are taken here, on the window's thread, before the work starts.
    const std::string temporary = Local(context_.temporaryFolder);
    // Local time with its offset from UTC, so the report's time means one moment anywhere.
    const QDateTime now = QDateTime::currentDateTime();
    const std::string made = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toStdString();
    const auto show = [this](Result<ReportFiles>& files) {
        // Either both report files are named, or the failure's message is shown.
        const QString message = files ? QString("The report is in \"%1\" and \"%2\"")
                                            .arg(FromLocal(files->html), FromLocal(files->csv))
                                      : Text(files.message());
        context_.dialogs->ShowMessage(this, kCaption, message);
    };
    runAside<Result<ReportFiles>>([path, temporary, made] { return WriteCatalogueReport(path, temporary, made); },
                                  show);
}

}  // namespace quiltor::desktop

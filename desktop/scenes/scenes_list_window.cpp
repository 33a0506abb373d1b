#include "scenes/scenes_list_window.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <map>

#include "mainwindow/user_dialogs.h"
#include "scenes/save_progress_window.h"
#include "scenes/scene_cut.h"
#include "scenes/scene_database.h"

namespace quiltor::desktop {
namespace {

constexpr const char* kCaption = "Scenes list";

QString Text(const std::string& text) { return QString::fromStdString(text); }

bool IsProposalColumn(int column) {
    return std::find(kProposalColumns.begin(), kProposalColumns.end(), column) != kProposalColumns.end();
}

struct FieldLook {
    int column;
    const char* label;
    const char* name;
};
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

bool MaySaveAt(UserDialogs& dialogs, QWidget* parent, const QString& path, const std::vector<SceneRow>& rows) {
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
    if (!file.exists() && !file.isSymLink()) return true;
    return dialogs.Ask(parent, "File exists", "Rewrite data?");
}

ScenesListWindow::ScenesListWindow(const ScenesContext& context, QWidget* owner)
    : QMainWindow(owner, Qt::Window), context_(context) {
    setObjectName("TForm4");
    setWindowTitle(kCaption);

    grid_ = new QTableWidget(1, kSceneColumns);
    grid_->setObjectName("StringGrid1");
    QStringList headers;
    for (const SceneColumnLook& look : kSceneColumnLooks) headers << look.header;
    grid_->setHorizontalHeaderLabels(headers);
    for (int column = 0; column < kSceneColumns; ++column) grid_->setColumnWidth(column, kSceneColumnLooks[column].width);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid_->verticalHeader()->hide();  // column "N" numbers the rows
    grid_->verticalHeader()->setDefaultSectionSize(18);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!showing_ && row >= 0) rowClicked(row + 1);
    });
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { rowClicked(row + 1); });

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(grid_, 1);
    layout->addWidget(makeFields());
    layout->addWidget(makeButtons());
    setCentralWidget(central);
    statusBar();  // present and empty
    resize(809, 491);

    table_.ClearList();
    showTable();
}

void ScenesListWindow::SetProgressWindow(SaveProgressWindow* progress) {
    progress_ = progress;
    connect(progress_, &SaveProgressWindow::AbortRequested, this, [this] {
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
            connect(priority_, &QComboBox::activated, this, [this](int index) {
                table_.PriorityChange(index);
                showRow(table_.CurrentRow());
            });
            control = priority_;
        } else if (column == kColumnDescription) {
            description_ = new QPlainTextEdit;
            connect(description_, &QPlainTextEdit::textChanged, this,
                    [this] { EditField(kColumnDescription, description_->toPlainText()); });
            control = description_;
        } else if (column == kColumnScene || IsProposalColumn(column)) {
            auto* box = new QComboBox;
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            if (column == kColumnScene)
                for (const char* kind : kSceneKinds) box->addItem(kind);
            connect(box, &QComboBox::editTextChanged, this, [this, column](const QString& text) { EditField(column, text); });
            control = box;
        } else {
            auto* edit = new QLineEdit;
            connect(edit, &QLineEdit::textChanged, this, [this, column](const QString& text) { EditField(column, text); });
            control = edit;
        }
        control->setObjectName(look.name);
        fields_[column] = control;
        auto* label = new QLabel(QString(look.label) + ":");
        label->setBuddy(control);
        if (column == kColumnDescription) {
            auto* box = new QVBoxLayout;
            box->addWidget(label);
            box->addWidget(control, 1);
            grid->addLayout(box, 0, 4, 8, 1);
            continue;
        }
        const auto [row, at] = places.at(column);
        grid->addWidget(label, row, at);
        const bool wide = column == kColumnTitle || column == kColumnLocation || column == kColumnPersons ||
                          column == kColumnFile;
        if (column == kColumnLatitude) {
            auto* line = new QHBoxLayout;
            line->addWidget(control, 1);
            auto* map = new QPushButton("Map");
            map->setObjectName("MapButton");
            connect(map, &QPushButton::clicked, this, &ScenesListWindow::MapRequested);
            line->addWidget(map);
            grid->addLayout(line, row, at + 1);
        } else {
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
    line->addStretch(1);
    const auto button = [&](const char* caption, const char* name, auto handler) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, handler);
        line->addWidget(b);
    };
    button("Delete scene", "DeleteButton", [this] {
        table_.DeleteScene();
        showTable();
    });
    button("Clear list", "ClearButton", [this] {
        table_.ClearList();
        showTable();
    });
    button("Save", "SaveButton", [this] { Save(); });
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
    for (int column = 0; column < kSceneColumns; ++column) {
        auto* item = grid_->item(row - 1, column);
        if (!item) grid_->setItem(row - 1, column, item = new QTableWidgetItem);
        item->setText(Text(table_.Cell(row, column)));
    }
}

void ScenesListWindow::showTable() {
    showing_ = true;
    grid_->setRowCount(table_.RowCount());
    for (int row = 1; row <= table_.RowCount(); ++row) showRow(row);
    grid_->setCurrentCell(table_.CurrentRow() - 1, std::max(0, grid_->currentColumn()));
    for (const FieldLook& look : kFieldLooks) {
        const int column = look.column;
        const QString text = Text(table_.FieldText(column));
        if (column == kColumnPriority) {
            priority_->setCurrentIndex(table_.PriorityIndex());
        } else if (column == kColumnDescription) {
            if (description_->toPlainText() != text) description_->setPlainText(text);
        } else if (auto* box = qobject_cast<QComboBox*>(fields_[column])) {
            if (IsProposalColumn(column)) {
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
    showRow(table_.CurrentRow());
}

void ScenesListWindow::AddScene() {
    table_.AddScene();
    showTable();
}

void ScenesListWindow::NewScene(const QString& file, const QString& position, const QString& duration) {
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

void ScenesListWindow::SetCoordinates(const QString& latitude, const QString& longitude) {
    table_.FieldChange(kColumnLatitude, latitude.toStdString());
    table_.FieldChange(kColumnLongitude, longitude.toStdString());
    showTable();
}

void ScenesListWindow::Save() {
    if (SaveRunning() || !progress_) return;
    UserDialogs& dialogs = *context_.dialogs;
    if (table_.IsEmpty()) {
        dialogs.ShowMessage(this, kCaption, "No data");
        return;
    }
    const QString chosen = dialogs.SaveFile(this, "Save", kCatalogueFilters, nullptr);
    if (chosen.isEmpty()) return;
    const QString path =
        QFile::decodeName(QByteArray::fromStdString(CatalogueFileName(QFile::encodeName(chosen).toStdString())));
    std::vector<SceneRow> rows;
    for (int row = 1; row <= table_.RowCount(); ++row) rows.push_back(table_.Row(row));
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
    options.parallelCuts = context_.parallelCuts > 0 ? context_.parallelCuts : ParallelCutsFor(rows.size());

    progress_->Bar()->setRange(0, static_cast<int>(rows.size()) + 1);
    progress_->Bar()->setValue(1);
    progress_->show();
    auto* job = new SceneSaveJob(std::move(rows), std::move(*database), options, this);
    job_ = job;
    connect(job, &SceneSaveJob::RowDone, progress_->Bar(), &QProgressBar::setValue);
    connect(job, &SceneSaveJob::Ended, this, [this, job](SaveEnd, const QString& message) {
        job->deleteLater();
        saveEnded(message);
    });
    job->Start();
}

void ScenesListWindow::saveEnded(const QString& message) {
    progress_->hide();
    context_.dialogs->ShowMessage(this, kCaption, message);
}

}  // namespace quiltor::desktop

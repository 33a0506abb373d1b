/*
 * Holds the scenes list's model: rows of 14 text cells, a parallel vector of catalogue record ids,
 * the current row number and a copy of the fields panel's texts. Each operation that moves to
 * another row goes through RowClick, which copies that row into fields_ and rebuilds the proposal
 * lists; FieldChange writes one field's text straight into the current row. rows_ is never left
 * empty: the constructor, ClearList, Load with no rows and deleting the only row all leave one
 * blank row, so current_ - 1 stays a valid index.
 */
#include "scenes/scene_table.h"

#include <algorithm>

#include "settings/player_settings.h"

namespace quiltor::desktop {

// Entry i describes column i of SceneColumn, so this order must follow the enum; the list window
// uses each width for its grid column.
const std::array<SceneColumnLook, kSceneColumns> kSceneColumnLooks = {{
    {"N", 30},
    {"Scene", 70},
    {"Priority", 40},
    {"Date", 70},
    {"Time", 60},
    {"Title", 150},
    {"Location", 150},
    {"Latitude", 60},
    {"Longitude", 60},
    {"Persons", 150},
    {"Description", 300},
    {"File", 300},
    {"Position", 60},
    {"Duration", 60},
}};

// The Scene box offers these in this order, but it is editable, so a Scene cell may hold any text.
const std::array<const char*, 20> kSceneKinds = {
    "accident", "androlepsy", "breaking", "bribes cottage", "car race", "chase",   "comedy",
    "crime",    "disaster",   "fight",    "hostilities",    "insult",   "robbery", "sex",
    "swearing", "theft",      "torture",  "tragedy",        "trespassing", "violence",
};

// "3" gives 2; "0", "11" or any text ParseWholeInteger rejects gives 0, the entry "1".
int PriorityIndexOf(const std::string& cell) {
    const std::optional<int> n = ParseWholeInteger(cell);
    if (!n || *n < 1 || *n > kPriorityCount) return 0;
    return *n - 1;
}

SceneTable::SceneTable() { ClearList(); }

const std::vector<std::string>& SceneTable::Proposals(int column) const { return proposals_.at(column); }

// Column 0 is skipped because a reused blank row carries its number "1" there, while a cleared row
// holds nothing; both count as empty.
bool SceneTable::IsEmpty() const {
    if (rows_.size() != 1) return false;
    return std::all_of(rows_[0].begin() + 1, rows_[0].end(), [](const std::string& cell) { return cell.empty(); });
}

void SceneTable::AddScene() {
    // When the list is only the blank row, Add scene fills that row instead of appending, so a
    // fresh list never starts with an empty row 1 above the first scene.
    const bool reuse = rows_.size() == 1 && IsEmpty();
    if (!reuse) {
        rows_.emplace_back();
        records_.emplace_back();
    }
    records_.back() = 0;  // a reused row is a new scene, whatever it stood for
    current_ = RowCount();
    SceneRow& row = rows_.back();
    // Cells 1 to 13 are emptied first; the Priority, File, Position and Duration fields keep their
    // texts and are copied into the new row below, so a scene added after one with priority 5 also
    // starts with "5".
    for (int column = 1; column < kSceneColumns; ++column) row[column].clear();
    for (int column : {kColumnScene, kColumnTitle, kColumnLocation, kColumnPersons, kColumnDate, kColumnTime,
                       kColumnLatitude, kColumnLongitude, kColumnDescription})
        fields_[column].clear();
    // current_ is RowCount here, so the number is the row's own position.
    row[kColumnIndex] = std::to_string(current_);
    for (int column : {kColumnPriority, kColumnFile, kColumnPosition, kColumnDuration}) row[column] = fields_[column];
    // A reused row's old cells may have been the only source of a proposal, so the lists are
    // rebuilt.
    RebuildLists();
}

void SceneTable::RowClick(int row) {
    if (row < 1 || row > RowCount()) return;
    current_ = row;
    LoadFields();
    RebuildLists();
}

void SceneTable::LoadFields() {
    // Every column but 0 is loaded; the Priority field is then normalised, so a cell "12" shows
    // "1" while the cell keeps "12" until the user picks an entry.
    const SceneRow& row = rows_[current_ - 1];
    for (int column = 1; column < kSceneColumns; ++column)
        if (column != kColumnPriority) fields_[column] = row[column];
    // Selecting the entry from code is not an edit: the cell keeps its text.
    priorityIndex_ = PriorityIndexOf(row[kColumnPriority]);
    fields_[kColumnPriority] = std::to_string(priorityIndex_ + 1);
}

void SceneTable::FieldChange(int column, const std::string& text) {
    // Column 0 is refused so a row's number cannot be edited; the proposal lists are not rebuilt
    // here, only when the row changes.
    if (column < 1 || column >= kSceneColumns) return;
    fields_[column] = text;
    rows_[current_ - 1][column] = text;
}

void SceneTable::PriorityChange(int index) {
    if (index < 0 || index >= kPriorityCount) return;
    priorityIndex_ = index;
    // Entry 4 writes "5" into the cell and the field.
    FieldChange(kColumnPriority, std::to_string(index + 1));
}

void SceneTable::RebuildLists() {
    // Each list holds the distinct non-empty cells of its column in first-appearance order, row 1
    // first.
    for (int column : kProposalColumns) {
        std::vector<std::string>& list = proposals_[column];
        list.clear();
        for (const SceneRow& row : rows_) {
            const std::string& cell = row[column];
            if (!cell.empty() && std::find(list.begin(), list.end(), cell) == list.end()) list.push_back(cell);
        }
    }
}

void SceneTable::DeleteScene() {
    // Deleting the only row resets it and its record to none rather than leaving the table empty.
    if (rows_.size() == 1) {
        ClearList();
        return;
    }
    // Cells 1 to 13 move up; column 0 stays, so the numbering stays 1, 2, 3, ...
    for (int row = current_; row < RowCount(); ++row)
        std::copy(rows_[row].begin() + 1, rows_[row].end(), rows_[row - 1].begin() + 1);
    // With 4 rows and row 2 current, rows 3 and 4 have been copied into 2 and 3, so the last row
    // is dropped.
    rows_.pop_back();
    // The record ids are erased, not shifted, so each id stays with the cells it was tied to.
    records_.erase(records_.begin() + (current_ - 1));
    // Deleting row 4 of 4 makes row 3 current; any other row stays current and now shows the scene
    // that followed it.
    current_ = std::min(current_, RowCount());
    RowClick(current_);
}

void SceneTable::ClearList() {
    rows_.assign(1, SceneRow{});
    // The blank row's column 0 is empty and it stands for no record.
    records_.assign(1, 0);
    RowClick(1);
}

void SceneTable::Load(std::vector<SceneRow> rows, std::vector<long long> records) {
    if (rows.empty()) {
        ClearList();
        return;
    }
    // Missing record ids become 0 and extra ones are dropped, so records_ stays as long as rows_.
    records.resize(rows.size(), 0);
    rows_ = std::move(rows);
    records_ = std::move(records);
    // The numbers a catalogue stores in column 0 are replaced by the row positions.
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i][kColumnIndex] = std::to_string(i + 1);
    RowClick(1);
}

void SceneTable::SetRecords(const std::vector<long long>& records) {
    // Ids beyond records are ignored; rows beyond them get 0.
    for (std::size_t i = 0; i < records_.size(); ++i) records_[i] = i < records.size() ? records[i] : 0;
}

}  // namespace quiltor::desktop

#pragma once
// SceneTable: the scenes list's table of text cells, its current row and the fields
// panel that edits it, with the window's operations (Add scene, Row click, Field
// change, Rebuild lists, Delete scene, Clear list). The window only shows this.

#include <array>
#include <string>
#include <vector>

namespace quiltor::desktop {

inline constexpr int kSceneColumns = 14;
enum SceneColumn {
    kColumnIndex = 0,
    kColumnScene,
    kColumnPriority,
    kColumnDate,
    kColumnTime,
    kColumnTitle,
    kColumnLocation,
    kColumnLatitude,
    kColumnLongitude,
    kColumnPersons,
    kColumnDescription,
    kColumnFile,
    kColumnPosition,
    kColumnDuration,
};

using SceneRow = std::array<std::string, kSceneColumns>;

struct SceneColumnLook {
    const char* header;
    int width;
};
// Headers and widths of the 14 columns.
extern const std::array<SceneColumnLook, kSceneColumns> kSceneColumnLooks;
// The scene kinds offered by the Scene field, in list order.
extern const std::array<const char*, 20> kSceneKinds;
inline constexpr int kPriorityCount = 10;  // the Priority list holds "1" .. "10"

// The fields that carry proposal lists, in the order they are rebuilt.
inline constexpr std::array<int, 5> kProposalColumns = {kColumnTitle, kColumnLocation, kColumnPersons, kColumnDate,
                                                        kColumnTime};

class SceneTable {
public:
    SceneTable();  // one empty row, as after Clear list

    // Scene rows, numbered from 1 like the grid's rows (row 0 is the header).
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const SceneRow& Row(int row) const { return rows_.at(row - 1); }
    const std::string& Cell(int row, int column) const { return Row(row)[column]; }
    int CurrentRow() const { return current_; }

    // The text a field shows, for columns 1 to 13; the Priority field shows its entry.
    const std::string& FieldText(int column) const { return fields_.at(column); }
    int PriorityIndex() const { return priorityIndex_; }
    const std::vector<std::string>& Proposals(int column) const;

    // True when the table is one row whose cells 1 to 13 are all empty.
    bool IsEmpty() const;

    // The catalogue record a row stands for (0: none); it moves with its row.
    long long Record(int row) const { return records_.at(row - 1); }
    // Replaces the table with the scenes of a catalogue, one record each, numbered 1, 2,
    // ... and the first current; no scenes leave one empty row, as Clear list does.
    void Load(std::vector<SceneRow> rows, std::vector<long long> records);
    // Ties rows 1, 2, ... to `records` (a catalogue just written in table order); rows
    // beyond them stand for none.
    void SetRecords(const std::vector<long long>& records);

    // Appends a blank scene (or reuses the single empty row) and makes it current.
    void AddScene();
    // Makes `row` current and loads it into the fields; out-of-range rows are ignored.
    void RowClick(int row);
    // A field's whole text replaces its column's cell in the current row.
    void FieldChange(int column, const std::string& text);
    // The user picked entry `index` of the Priority list.
    void PriorityChange(int index);
    void RebuildLists();
    void DeleteScene();
    void ClearList();

private:
    void LoadFields();

    std::vector<SceneRow> rows_;
    std::vector<long long> records_;  // by row, as long as rows_
    int current_ = 1;
    SceneRow fields_;  // by column; [0] unused, [kColumnPriority] mirrors the list's entry
    int priorityIndex_ = 0;
    std::array<std::vector<std::string>, kSceneColumns> proposals_;
};

// The Priority entry a cell selects: its whole number minus one, or the first entry
// when the cell is not a whole number from 1 to 10.
int PriorityIndexOf(const std::string& cell);

}  // namespace quiltor::desktop

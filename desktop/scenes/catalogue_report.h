#pragma once
// The report of a catalogue: an HTML page and a CSV file beside it, one row per scene
// with a picture from the middle of its cut (embedded in the page), its fields, its
// times in the source, its SHA-256 and whether the cut still matches it. Every field
// is escaped for HTML; CSV cells are quoted, and a cell a spreadsheet would take for a
// formula is made text.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "scenes/cut_evidence.h"
#include "scenes/scene_table.h"

namespace quiltor::desktop {

struct ReportFiles {
    std::string html;
    std::string csv;
};

// Beside the catalogue, its name without the extension and "-report": "case.sqlite"
// gives "case-report.html" and "case-report.csv", never the catalogue's own name.
ReportFiles ReportFileNames(const std::string& catalogue);

// One scene of the report.
struct ReportRow {
    SceneRow row;  // cell N numbers the scenes in id order
    std::string hash;  // empty when none is stored
    CutVerdict verdict = CutVerdict::NoCut;
    std::string picture;  // JPEG bytes; empty when the cut gives none
};

// The header of the CSV file and of the page's table, picture left out.
std::vector<std::string> ReportColumns();
// A row's cells under ReportColumns: the fields, then From and To (the stretch of the
// source as clock times), SHA-256 and Check.
std::vector<std::string> ReportCells(const ReportRow& row);

// "h:mm:ss.mmm" for seconds from the start of the source; empty for an empty cell.
std::string ClockTime(std::string_view secondsCell);

// One CSV cell: in double quotes, inner quotes doubled. A cell that begins with = + - @
// (or a tab or carriage return) gets a leading apostrophe, so a spreadsheet shows it
// as text instead of running it; a plain number such as "-12.5" stays a number.
std::string CsvCell(std::string_view text);

// The whole CSV file: the header and one line per row, lines ended by CR LF.
std::string ReportCsv(const std::vector<ReportRow>& rows);
// The whole page; `made` is when it was made, as the user reads it.
std::string ReportHtml(const std::string& catalogue, const std::string& made, const std::vector<ReportRow>& rows);

// A picture from the middle of the video file `path`, as JPEG bytes at most 320 pixels
// wide; empty when the file holds no picture.
std::string MiddlePicture(const std::string& path);

// Reads the catalogue, takes each cut's middle picture (each cut written for a moment
// into a folder of its own in `temporaryFolder`), and writes both files.
Result<ReportFiles> WriteCatalogueReport(const std::string& catalogue, const std::string& temporaryFolder,
                                         const std::string& made);

}  // namespace quiltor::desktop

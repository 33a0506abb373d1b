/*
 * Builds a catalogue's scene report as an HTML page and a CSV file with the same rows.
 * WriteCatalogueReport reads every record and writes each cut into a locked temporary folder,
 * because OpenCV opens videos only by name. MiddlePicture then turns that cut into a small JPEG.
 * The records become ReportRows, and ReportCells renders each row as the stored fields plus From,
 * To, SHA-256 and Check in the order ReportColumns names them. ReportCsv and ReportHtml both draw
 * on those cells, and the page also adds a Picture column. The two files are written only when
 * every record was read and every cut could be written.
 */
#include "scenes/catalogue_report.h"

#include <QByteArray>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "common/safe_file.h"
#include "common/text.h"
#include "scenes/catalogue_file.h"
#include "scenes/cut_folder.h"
#include "scenes/scene_database.h"

namespace quiltor::desktop {
namespace {

constexpr int kPictureWidth = 320;  // wide enough to recognise a scene, small enough for a page of hundreds
constexpr double kLongestClock = 1e9;  // seconds; beyond this a cell is no time in any recording

// Accepts an optional sign, then digits with an optional fraction, where at least one side of the
// point has digits, then an optional exponent with its own sign and at least one digit, and
// nothing after that. "-12.5" and "+.5e-3" pass; "-", "1e" and "=1" fail. For "1e", the digits are
// consumed, the 'e' is taken, and then no exponent digit follows.
bool IsPlainNumber(std::string_view text) {
    std::size_t i = 0;
    // Moves the shared index `i` past a run of digits and reports whether it moved at all, so each
    // part can tell an empty run from a present one.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool whole = digits();
    bool fraction = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        fraction = digits();
    }
    // An empty text, a lone sign or a lone "." ends here.
    if (!whole && !fraction) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == text.size();
}

// Picks the page row's CSS class, which colours the Check cell. A hash whose cut is gone counts as
// "differs" and is shown in red. NoCut and NoHash get "unchecked", which the style leaves
// uncoloured; the return after the switch also covers any value outside the listed ones.
std::string VerdictClass(CutVerdict verdict) {
    switch (verdict) {
        case CutVerdict::Matches: return "matches";
        case CutVerdict::Differs:
        case CutVerdict::HashWithoutCut: return "differs";
        case CutVerdict::NoCut:
        case CutVerdict::NoHash: break;
    }
    return "unchecked";
}

// Encodes the JPEG bytes for the `data:` URL of an img tag, the only image source the page's
// Content-Security-Policy allows.
std::string Base64(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

}  // namespace

// Finds where the file name starts and where its extension starts from the lengths of FileNamePart
// and FileExtension, then cuts the extension off the full path. The report therefore lands in the
// catalogue's folder.
ReportFiles ReportFileNames(const std::string& catalogue) {
    const std::size_t nameStart = catalogue.size() - FileNamePart(catalogue).size();
    std::size_t end = catalogue.size() - FileExtension(catalogue).size();
    if (end <= nameStart) end = catalogue.size();  // ".hidden" is a name, not an extension
    const std::string base = catalogue.substr(0, end) + "-report";
    return {base + ".html", base + ".csv"};
}

// The scene columns come first, in kSceneColumnLooks order, then the four report columns.
// ReportCells must append its values in exactly this order, and ReportHtml relies on the last two
// being SHA-256 and Check.
std::vector<std::string> ReportColumns() {
    std::vector<std::string> columns;
    for (const SceneColumnLook& look : kSceneColumnLooks) columns.emplace_back(look.header);
    for (const char* more : {"From", "To", "SHA-256", "Check"}) columns.emplace_back(more);
    return columns;
}

// A cell that is not a number gives an empty string. Otherwise the seconds are rounded to whole
// milliseconds and split into hours, minutes, seconds and milliseconds. For example, 3725.5 gives
// 3725500 ms, which prints as "1:02:05.500".
std::string ClockTime(std::string_view secondsCell) {
    const std::optional<double> seconds = SceneNumber(secondsCell);
    if (!seconds) return {};
    // The negated "<" test also sends NaN to the plain decimal form. The bound keeps the
    // millisecond count far inside long long.
    if (!(std::fabs(*seconds) < kLongestClock)) return FormatDecimal(*seconds);
    const long long millis = std::llround(std::fabs(*seconds) * 1000);
    // A minus sign is added only when the rounded value is not zero, so -0.0004 prints as
    // "0:00:00.000".
    std::string text = *seconds < 0 && millis > 0 ? "-" : "";
    AppendFormat(text, "%lld:%02lld:%02lld.%03lld", millis / 3600000, millis / 60000 % 60, millis / 1000 % 60,
                 millis % 1000);
    return text;
}

// Expects row.row to hold the position and duration cells. From is the position as a clock time,
// and To is position plus duration, formatted back to text and then passed through ClockTime. For
// example, position 10 and duration 2.5 give "0:00:10.000" and "0:00:12.500". To stays empty
// unless both cells are numbers.
std::vector<std::string> ReportCells(const ReportRow& row) {
    std::vector<std::string> cells(row.row.begin(), row.row.end());
    cells.push_back(ClockTime(row.row[kColumnPosition]));
    const std::optional<double> from = SceneNumber(row.row[kColumnPosition]);
    const std::optional<double> length = SceneNumber(row.row[kColumnDuration]);
    cells.push_back(from && length ? ClockTime(FormatDecimal(*from + *length)) : std::string());
    cells.push_back(row.hash);
    cells.push_back(VerdictText(row.verdict));
    return cells;
}

std::string CsvCell(std::string_view text) {
    std::string cell = "\"";
    // A leading = + - @ starts a formula in a spreadsheet, and a leading tab or CR can
    // hide one: the apostrophe keeps the cell text. A plain number cannot run.
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos &&
        !IsPlainNumber(text))
        cell += '\'';
    // Each inner quote is doubled, so a"b becomes "a""b". Combined with the apostrophe rule,
    // =SUM(A1) becomes "'=SUM(A1)", while -12.5 stays "-12.5".
    for (const char c : text) {
        if (c == '"') cell += '"';
        cell += c;
    }
    return cell + "\"";
}

// With no rows, the file holds only the header line. Every cell is quoted, even an empty one.
std::string ReportCsv(const std::vector<ReportRow>& rows) {
    const auto line = [](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i) text += ',';
            text += CsvCell(cells[i]);
        }
        return text + "\r\n";
    };
    std::string csv = line(ReportColumns());
    for (const ReportRow& row : rows) csv += line(ReportCells(row));
    return csv;
}

// The Content-Security-Policy allows no scripts, only data: images and inline style. Every text
// taken from the catalogue or the caller passes through EscapeHtml.
std::string ReportHtml(const std::string& catalogue, const std::string& made, const std::vector<ReportRow>& rows) {
    std::string html = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'">
<title>Scenes of )" + EscapeHtml(FileNamePart(catalogue)) + R"(</title>
<style>
body { font-family: sans-serif; font-size: 13px; }
table { border-collapse: collapse; }
th, td { border: 1px solid #999; padding: 3px 5px; vertical-align: top; text-align: left; }
td { white-space: pre-wrap; }
td.hash { font-family: monospace; word-break: break-all; min-width: 16em; }
tr.matches td.check { background: #d8f5d8; }
tr.differs td.check { background: #f8d0d0; }
</style>
</head>
<body>
<h1>Scenes catalogue report</h1>
<p>Catalogue: <code>)" + EscapeHtml(catalogue) + "</code><br>\nMade: " + EscapeHtml(made) +
                       "<br>\nScenes: " + std::to_string(rows.size()) + "</p>\n<table>\n<thead><tr>";
    const std::vector<std::string> columns = ReportColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // The Picture header goes before column 1, so it follows the first field. The row loop
        // inserts the picture cell at the same index to keep the columns aligned.
        if (i == 1) html += "<th>Picture</th>";
        html += "<th>" + EscapeHtml(columns[i]) + "</th>";
    }
    html += "</tr></thead>\n<tbody>\n";
    for (const ReportRow& row : rows) {
        // One line per scene, so the page reads back line by line too.
        const std::vector<std::string> cells = ReportCells(row);
        html += "<tr class=\"" + VerdictClass(row.verdict) + "\">";
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i == 1) {
                // A row without JPEG bytes shows "no picture". The alt text names the scene by its
                // index cell.
                html += row.picture.empty() ? std::string("<td>no picture</td>")
                                            : "<td><img alt=\"scene " + EscapeHtml(row.row[kColumnIndex]) +
                                                  "\" src=\"data:image/jpeg;base64," + Base64(row.picture) + "\"></td>";
            }
            // The last two cells are SHA-256 and Check, in ReportColumns order. The hash cell gets
            // the monospace, break-anywhere style, and the check cell gets the colour chosen by
            // the row's class.
            const char* kind = i + 2 == cells.size()   ? " class=\"hash\""
                               : i + 1 == cells.size() ? " class=\"check\""
                                                       : "";
            html += std::string("<td") + kind + ">" + EscapeHtml(cells[i]) + "</td>";
        }
        html += "</tr>\n";
    }
    return html + "</tbody>\n</table>\n</body>\n</html>\n";
}

// Opens the file with the FFmpeg backend and seeks to frame floor(count / 2) of the container's
// frame count. The capture sits in its own block so it is closed before any fallback opens the
// file again.
std::string MiddlePicture(const std::string& path) {
    cv::Mat frame;
    {
        cv::VideoCapture capture(path, cv::CAP_FFMPEG);
        if (!capture.isOpened()) return {};
        const double count = capture.get(cv::CAP_PROP_FRAME_COUNT);
        if (count >= 1) {
            capture.set(cv::CAP_PROP_POS_FRAMES, std::floor(count / 2));
            capture.read(frame);
        }
    }
    if (frame.empty()) {
        // No count, or a seek that found nothing: count the frames, then read up to the middle.
        int count = 0;
        // The fallback counts frames by grabbing through one capture, then opens a fresh one,
        // skips count / 2 frames and reads the next. With 7 frames, it skips 3 and reads frame 3.
        for (cv::VideoCapture capture(path, cv::CAP_FFMPEG); capture.grab();) ++count;
        cv::VideoCapture capture(path, cv::CAP_FFMPEG);
        for (int i = 0; i < count / 2 && capture.grab();) ++i;
        // A file with no frames, or a failed read at the middle, yields no picture.
        if (count == 0 || !capture.read(frame)) return {};
    }
    // Only wider frames are shrunk, keeping the aspect ratio: 1920×1080 becomes 320×180. The max
    // keeps a very wide strip at least one row tall.
    if (frame.cols > kPictureWidth) {
        cv::Mat small;
        const int height = std::max(1, frame.rows * kPictureWidth / frame.cols);
        cv::resize(frame, small, cv::Size(kPictureWidth, height), 0, 0, cv::INTER_AREA);
        frame = small;
    }
    std::vector<unsigned char> jpeg;
    // If JPEG encoding fails, the result is empty, which the page then shows as "no picture".
    if (!cv::imencode(".jpg", frame, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90})) return {};
    return std::string(jpeg.begin(), jpeg.end());
}

Result<ReportFiles> WriteCatalogueReport(const std::string& catalogue, const std::string& temporaryFolder,
                                         const std::string& made) {
    using Answer = Result<ReportFiles>;
    // Fails before any folder is made if the catalogue will not open.
    auto file = CatalogueFile::Open(catalogue);
    if (!file) return Answer::failure(file.code(), file.message());
    // OpenCV reads videos by name: each cut goes for a moment into a locked folder of
    // its own, which the next start sweeps away should this program die meanwhile.
    auto folder = CutFolder::Create(temporaryFolder);
    if (!folder) return Answer::failure(folder.code(), folder.message());
    // One path serves every cut, and each write replaces the previous cut. The folder, with its
    // last cut, is removed when `folder` goes out of scope on any return.
    const std::string cutPath = folder->path() + "/cut.ogv";
    std::vector<ReportRow> rows;
    std::string failure;
    const Result<void> read = file->ForEachRecord([&](const CatalogueRecord& record) {
        ReportRow row;
        // Dereferences the record's row, so each record is expected to carry one.
        row.row = *record.row;
        row.hash = std::string(record.hash.value_or(std::string_view()));
        row.verdict = CheckCut(record.cut, record.hash);
        // After the first failed write, no more cuts are written, but reading goes on. The stored
        // failure then stops the report at the next check, before either file is written.
        if (record.cut && failure.empty()) {
            // Mode 0600 keeps the cut readable and writable by its owner only.
            const Result<void> written = WriteFileAtomically(cutPath, *record.cut, {.mode = 0600, .extension = ""});
            if (written) row.picture = MiddlePicture(cutPath);
            else failure = written.message();
        }
        rows.push_back(std::move(row));
    });
    if (!read) return Answer::failure(read.code(), "Can't read \"" + catalogue + "\": " + read.message());
    if (!failure.empty()) return Answer::failure(ErrorCode::SystemError, "Can't take the pictures: " + failure);
    const ReportFiles names = ReportFileNames(catalogue);
    // The page is written before the CSV. If the CSV write fails, the page already written stays
    // beside the catalogue.
    if (Result<void> written = WriteFileAtomically(names.html, ReportHtml(catalogue, made, rows)); !written)
        return Answer::failure(written.code(), "Can't write the report: " + written.message());
    if (Result<void> written = WriteFileAtomically(names.csv, ReportCsv(rows)); !written)
        return Answer::failure(written.code(), "Can't write the report: " + written.message());
    return names;
}

}  // namespace quiltor::desktop

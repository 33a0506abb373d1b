/*
 * Builds the console text of a play run: the settings report, the percent line and the line for a
 * left click on a cell. ConsoleProgress writes progress to a stream either as whole lines or, in
 * place, as one line rewritten each time. In place, the last progress line is kept in shown_, so
 * print can put other text above it and draw the line again, and end closes it with a newline.
 */
#include "compositor/play_console.h"


#include <opencv2/highgui.hpp>

#include "common/text.h"

namespace quiltor {

namespace {

constexpr const char* kSeparator = "\n-------------------------------------------------------------\n";

// Back to the start of the line, then erase to its end (understood by every common terminal).
constexpr const char* kRewriteLine = "\r\x1b[K";

}  // namespace

std::string PlayReport(const ToolOptions& o, const std::string& outputName,
                       const std::string& extraLines) {
    const TableParams& t = o.table;
    std::string out = kSeparator;
    AppendFormat(out, "Input file:\t%s\nOutput file:\t%s\n", o.input.c_str(), outputName.c_str());
    AppendFormat(out, "Time:\t\tbegin=%g\tend=%g\n", o.begin, o.end);
    AppendFormat(out, "Resolution:\t%dx%d\n", t.WIDTH, t.HEIGHT);
    AppendFormat(out, "Table:\t\t%dx%d\n", t.COLS, t.ROWS);
    AppendFormat(out, "Blocks:\t\t%d\n", t.BLOCKS);
    // The border colour is printed in hexadecimal, the form border_color= takes.
    AppendFormat(out, "Border:\t\t%d (%x)\n", t.BORDER, t.BORDER_COLOR);
    AppendFormat(out, "Speed:\t\t%d\n", t.Speed);
    out += extraLines;
    out += "Operations:\t";
    if (t.ROTATE != 0) AppendFormat(out, "rotate=%d\t", t.ROTATE);
    if (t.hmirror) out += "hmirror\t";
    if (t.vmirror) out += "vmirror";
    out += kSeparator;
    return out;
}

std::string ProgressLine(int percent, int step, int steps) {
    std::string out;
    AppendFormat(out, "Processed: %i%% (%d / %d)\n", percent, step, steps);
    return out;
}

std::optional<std::string> MouseReport(int event, int x, int y, const TableLayout& layout) {
    if (event != cv::EVENT_LBUTTONDOWN) return std::nullopt;
    // A click on a border or outside the table names no cell and reports nothing.
    const std::optional<int> cell = CellAt(layout, x, y);
    if (!cell) return std::nullopt;
    std::string out;
    AppendFormat(out, "window=%d\tx=%d\ty=%d\n", *cell, x, y);
    return out;
}

void ConsoleProgress::show(const std::string& line) {
    if (inPlace_) {
        // Only the first line is kept, because a newline would stop the next rewrite from landing
        // on the same line.
        shown_ = line.substr(0, line.find('\n'));
        std::fputs(kRewriteLine, out_);
        std::fputs(shown_.c_str(), out_);
    } else {
        std::fputs(line.c_str(), out_);
    }
    std::fflush(out_);
}

void ConsoleProgress::print(const std::string& text) {
    // Text printed while a progress line stands first erases it and then draws it again after
    // itself, so the text should end with a newline or the redrawn line joins its last line.
    if (inPlace_ && !shown_.empty()) {
        std::fputs(kRewriteLine, out_);
        std::fputs(text.c_str(), out_);
        std::fputs(shown_.c_str(), out_);
    } else {
        std::fputs(text.c_str(), out_);
    }
    std::fflush(out_);
}

void ConsoleProgress::end() {
    if (inPlace_ && !shown_.empty()) std::fputs("\n", out_);
    shown_.clear();
    std::fflush(out_);
}

}  // namespace quiltor

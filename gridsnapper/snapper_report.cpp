/*
 * Builds GridSnapper's two texts from the parsed options without printing them: a console report
 * framed by separator lines, and a log file text of "Name: value" lines. The log combines the
 * video's own facts (size, fps, frame count) with the table's parameters, including the output
 * size.
 */
#include "snapper_report.h"

#include <cstdio>

#include "common/text.h"

namespace quiltor {

namespace {

constexpr const char* kSeparator = "\n-------------------------------------------------------------\n";

}  // namespace

std::string SnapperReport(const ToolOptions& o) {
    const TableParams& t = o.table;
    std::string out = kSeparator;
    AppendFormat(out, "Input file:\t%s\nOutput file:\t%s\n", o.input.c_str(), o.output.c_str());
    AppendFormat(out, "Time:\t\tbegin=%g\tend=%g\n", o.begin, o.end);
    AppendFormat(out, "Resolution:\t%dx%d\n", t.WIDTH, t.HEIGHT);
    AppendFormat(out, "Table:\t\t%dx%d\n", t.COLS, t.ROWS);
    // The border colour is printed in hexadecimal, both here and in the log.
    AppendFormat(out, "Border:\t\t%d (%x)\n", t.BORDER, t.BORDER_COLOR);
    // Only the operations in effect are listed, so with no rotation and no mirroring the line
    // holds just its label before the closing separator.
    out += "Operations:\t";
    if (t.ROTATE != 0) AppendFormat(out, "rotate=%d\t", t.ROTATE);
    if (t.hmirror) out += "hmirror\t";
    if (t.vmirror) out += "vmirror";
    out += kSeparator;
    return out;
}

std::string SnapperLog(const ToolOptions& o, const SourceFacts& facts) {
    const TableParams& t = o.table;
    std::string out;
    // Width and Height are the source video's size; OutputWidth and OutputHeight below are the
    // table picture's size.
    AppendFormat(out, "Width: %d\n", facts.width);
    AppendFormat(out, "Height: %d\n", facts.height);
    AppendFormat(out, "Begin: %g\n", o.begin);
    AppendFormat(out, "End: %g\n", o.end);
    AppendFormat(out, "FPS: %g\n", facts.fps);
    // The cast makes the value match %li whatever the frame count's own integer type is.
    AppendFormat(out, "Frames: %li\n", static_cast<long>(facts.frameCount));
    AppendFormat(out, "Rotate: %d\n", t.ROTATE);
    // The mirror flags are written as 1 or 0 rather than as words.
    AppendFormat(out, "Hmirror: %d\n", t.hmirror ? 1 : 0);
    AppendFormat(out, "Vmirror: %d\n", t.vmirror ? 1 : 0);
    AppendFormat(out, "Cols: %d\n", t.COLS);
    AppendFormat(out, "Rows: %d\n", t.ROWS);
    AppendFormat(out, "Border: %d\n", t.BORDER);
    AppendFormat(out, "BorderColor: %x\n", t.BORDER_COLOR);
    AppendFormat(out, "OutputWidth: %d\n", t.WIDTH);
    AppendFormat(out, "OutputHeight: %d\n", t.HEIGHT);
    return out;
}

}  // namespace quiltor

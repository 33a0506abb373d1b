#include "snapper_report.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace quiltor {

namespace {

// printf into a std::string; the program runs in the "C" locale, so %g writes '.'.
[[gnu::format(printf, 2, 3)]] void AppendF(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        out.append(buffer.data(), static_cast<std::size_t>(size));
    }
    va_end(args);
}

constexpr const char* kSeparator = "\n-------------------------------------------------------------\n";

}  // namespace

std::string SnapperReport(const ToolOptions& o) {
    const TableParams& t = o.table;
    std::string out = kSeparator;
    AppendF(out, "Input file:\t%s\nOutput file:\t%s\n", o.input.c_str(), o.output.c_str());
    AppendF(out, "Time:\t\tbegin=%g\tend=%g\n", o.begin, o.end);
    AppendF(out, "Resolution:\t%dx%d\n", t.WIDTH, t.HEIGHT);
    AppendF(out, "Table:\t\t%dx%d\n", t.COLS, t.ROWS);
    AppendF(out, "Border:\t\t%d (%x)\n", t.BORDER, t.BORDER_COLOR);
    out += "Operations:\t";
    if (t.ROTATE != 0) AppendF(out, "rotate=%d\t", t.ROTATE);
    if (t.hmirror) out += "hmirror\t";
    if (t.vmirror) out += "vmirror";
    out += kSeparator;
    return out;
}

std::string SnapperLog(const ToolOptions& o, const SourceFacts& facts) {
    const TableParams& t = o.table;
    std::string out;
    AppendF(out, "Width: %d\n", facts.width);
    AppendF(out, "Height: %d\n", facts.height);
    AppendF(out, "Begin: %g\n", o.begin);
    AppendF(out, "End: %g\n", o.end);
    AppendF(out, "FPS: %g\n", facts.fps);
    AppendF(out, "Frames: %li\n", static_cast<long>(facts.frameCount));
    AppendF(out, "Rotate: %d\n", t.ROTATE);
    AppendF(out, "Hmirror: %d\n", t.hmirror ? 1 : 0);
    AppendF(out, "Vmirror: %d\n", t.vmirror ? 1 : 0);
    AppendF(out, "Cols: %d\n", t.COLS);
    AppendF(out, "Rows: %d\n", t.ROWS);
    AppendF(out, "Border: %d\n", t.BORDER);
    AppendF(out, "BorderColor: %x\n", t.BORDER_COLOR);
    AppendF(out, "OutputWidth: %d\n", t.WIDTH);
    AppendF(out, "OutputHeight: %d\n", t.HEIGHT);
    return out;
}

}  // namespace quiltor

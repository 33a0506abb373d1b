#pragma once
// The console texts of the played tables (GridPlayer, GridRenderer): the report,
// the progress line rewritten in place, and the report of mouse clicks on cells.

#include <cstdio>
#include <optional>
#include <string>

#include "compositor/table_layout.h"
#include "compositor/tool_options.h"

namespace quiltor {

// The report framed by separator lines; `outputName` is "result.avi" for GridPlayer.
// `extraLines` (each ending in a line feed) go after the speed line.
std::string PlayReport(const ToolOptions& options, const std::string& outputName,
                       const std::string& extraLines = {});

// "Processed: %i%% (%d / %d)\n".
std::string ProgressLine(int percent, int step, int steps);

// What a mouse event in the table's window prints: "window=%d\tx=%d\ty=%d\n" for a
// left button press inside a cell, nothing for anything else.
std::optional<std::string> MouseReport(int event, int x, int y, const TableLayout& layout);

// Prints progress lines: on a terminal each one replaces the last on the same line
// (a carriage return and an erase to the end of the line, which never scrolls);
// elsewhere (a log, a pipe) they follow each other, one line each.
class ConsoleProgress {
public:
    ConsoleProgress(std::FILE* out, bool inPlace) : out_(out), inPlace_(inPlace) {}
    // A progress line, with its line feed.
    void show(const std::string& line);
    // Another line (with its line feed) printed above the progress line in place.
    void print(const std::string& text);
    // Ends the line shown in place, so that what follows starts a line of its own.
    void end();

private:
    std::FILE* out_;
    bool inPlace_;
    std::string shown_;  // the line now in place, without its line feed
};

}  // namespace quiltor

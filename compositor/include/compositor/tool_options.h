#pragma once
// The command-line convention of the table tools: key=value words and flags matched
// by prefix (later words win, unknown words are ignored), then the file names.

#include <optional>
#include <string>
#include <vector>

#include "compositor/table_params.h"

namespace quiltor {

enum class TableTool { Player, Snapper, Renderer };

struct ToolOptions {
    TableParams table;
    int width = -1;   // as given; -1 when missing
    int height = -1;
    double begin = 0;  // seconds
    double end = 0;
    int pause = 0;     // milliseconds after each step (GridPlayer)
    std::string logPath;  // GridSnapper; empty: no log
    std::string input;
    std::string output;  // GridSnapper, GridRenderer
    double fps = 0;      // GridRenderer's output rate; 0 keeps the source's
    std::string fourcc = "XVID";  // GridRenderer's codec
};

struct ParseResult {
    std::optional<ToolOptions> options;  // empty: print `answer` on standard output, exit with `exitCode`
    std::string answer;   // the usage line, or the name and version for "--version"
    int exitCode = 0;     // 1 when GridRenderer's words lack their file names
    bool askedForHelp = false;     // "--help" or "-h"
    bool askedForVersion = false;  // "--version"
};

// "--help", "-h" and "--version" anywhere answer before anything else is done (so a
// file literally named "-h" is given as "./-h"); the first of them wins.
ParseResult ParseToolOptions(const std::vector<std::string>& args, TableTool tool);

// The tool's usage line, with its line feed.
const char* UsageLine(TableTool tool);

// The program's name as installed: "GridPlayer", "GridSnapper", "GridRenderer".
const char* ToolName(TableTool tool);

struct OutputSize {
    int width = 0;
    int height = 0;
};

// Derives the canvas size from the given width and height (-1 = missing), keeping the
// source's aspect for the cells as a whole. Nothing when the derivation would divide
// by zero or the result does not fit an int.
std::optional<OutputSize> DeriveOutputSize(int width, int height, int cols, int rows, int rotate,
                                           int srcW, int srcH);

struct TimeRange {
    double begin = 0;
    double end = 0;
};

// Negative times become 0; a begin after the end is swapped with it.
TimeRange NormaliseTimeRange(double begin, double end);

// What every table tool does once it knows the source's size: derives a missing
// width or height, checks the table against the limits (at most `maxCells` cells)
// and normalises the time range, all into `options`. Why the table cannot be made,
// naming the bad value, or nothing.
std::optional<std::string> ResolveTable(ToolOptions& options, int srcW, int srcH, int maxCells);

}  // namespace quiltor

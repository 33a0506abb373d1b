#pragma once
// The command-line convention of the table tools: key=value words and flags matched
// by prefix (later words win, unknown words are ignored with a line on standard
// error, a numeric word without a number is refused), then the file names.

#include <optional>
#include <string>
#include <string_view>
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
    std::optional<ToolOptions> options;  // empty: print `answer` and `refusal`, exit with `exitCode`
    std::string answer;   // the usage line, the help text, or the name and version for "--version"
    std::string refusal;  // for standard error: a numeric word without a number ("cols=abc")
    std::string ignored;  // for standard error: one IgnoredWordLine per word no option takes
    int exitCode = 0;     // 1 when GridRenderer's words lack their file names, or on a refusal
    bool askedForHelp = false;     // "--help" or "-h"
    bool askedForVersion = false;  // "--version"
};

// "--help", "-h" and "--version" anywhere answer before anything else is done (so a
// file literally named "-h" is given as "./-h"); the first of them wins.
ParseResult ParseToolOptions(const std::vector<std::string>& args, TableTool tool);

// Prints what the parse has to say: ignored words and a refusal on standard error, the
// answer on standard output. A tool runs only when the parse gave options.
void PrintParseNotes(const ParseResult& parsed);

// The option keys the tool's parser takes, as matched ("cols=", "hmirror", "log").
std::vector<std::string_view> OptionWords(TableTool tool);

// Whether `word` is one of the tool's option words as typed (a key=value word, or a
// flag written whole): a file name that is one was most likely meant as an option,
// with the file names left out or misplaced.
bool IsOptionWord(std::string_view word, TableTool tool);

// "cannot open the video X", saying which words must be the file names when X is an
// option word ("GridSnapper cols=4 clip.mp4").
std::string CannotOpenVideo(const std::string& input, TableTool tool);

// Why an output named like an option word is refused before any work (the tool would
// write a file called "stamp"), or nothing.
std::optional<std::string> CheckOutputWord(const std::string& output, TableTool tool);

// The tool's usage line, with its line feed.
const char* UsageLine(TableTool tool);

// What "--help" prints: the usage line, what the tool is for, its words with their
// defaults and ranges, an example and the manual page.
std::string HelpText(TableTool tool);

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

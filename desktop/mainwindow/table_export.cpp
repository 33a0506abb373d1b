/*
 * Turns PlayerSettings and the played stretch of a file into what the grid tools get. That is an
 * argument vector for one save, or a shell script with one quoted line per batch entry. Result
 * names are chosen before any line is built, so each entry's output avoids the list's files and
 * the earlier results. Lines whose text holds a line break are dropped and counted, and the
 * script's first line says how many.
 */
#include "mainwindow/table_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "common/file_identity.h"
#include "common/text.h"

namespace quiltor::desktop {
namespace {

// Casting to unsigned before %x formats the colour as plain hexadecimal, for example 255 as "ff".
std::string Hex(int colour) {
    std::string out;
    AppendFormat(out, "%x", static_cast<unsigned>(colour));
    return out;
}

// Fit modes 0 (as is) and 1 (height from width) send the width; mode 2 sends "nowidth". Any other
// mode also sends "nowidth".
std::string WidthWord(const PlayerSettings& s) {
    return s.fitMode == 0 || s.fitMode == 1 ? "width=" + std::to_string(s.outputWidth) : "nowidth";
}
// Modes 0 and 2 send the height, mode 1 sends "noheight", and so the tool derives the missing
// side.
std::string HeightWord(const PlayerSettings& s) {
    return s.fitMode == 0 || s.fitMode == 2 ? "height=" + std::to_string(s.outputHeight) : "noheight";
}
// A save rate of 0 sends "nofps".
std::string RateWord(const PlayerSettings& s) {
    return s.saveFps != 0 ? "fps=" + FormatDecimal(s.saveFps) : "nofps";
}

// Seconds of a frame; with no known rate the tools' own defaults (the whole file) apply.
double Seconds(std::int64_t frame, double fps) {
    // Frames divided by the rate, for example frame 50 at 25 fps is 2.0. With fps 0 or below,
    // begin and end both become 0.
    return fps > 0 ? static_cast<double>(frame) / fps : 0.0;
}

// begin= and end= of a single save; "end=0" is the last frame for the tools.
void AppendRange(std::vector<std::string>& args, const ExportArea& area) {
    args.push_back("begin=" + FormatDecimal(Seconds(area.beginFrame, area.fps)));
    args.push_back("end=" + FormatDecimal(Seconds(area.endFrame, area.fps)));
}

// Shared by the video and picture argument lists, in the order both tools expect.
void AppendTransform(std::vector<std::string>& args, const PlayerSettings& s) {
    args.push_back(WidthWord(s));
    args.push_back(HeightWord(s));
    args.push_back(s.mirrorLeftRight ? "hmirror" : "nohmirror");
    args.push_back(s.mirrorUpDown ? "vmirror" : "novmirror");
    args.push_back("rotate=" + std::to_string(s.rotation));
}

// An empty folder gives the bare name, and a folder already ending in '/' gets no second slash.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Any format other than BMP or PNG gives ".jpg".
std::string PictureExtension(int pictureFormat) {
    switch (pictureFormat) {
        case kPictureBmp: return ".bmp";
        case kPicturePng: return ".png";
        default: return ".jpg";
    }
}

}  // namespace

// The order here must match the order the header gives for the tool's arguments; input and output
// always come last.
std::vector<std::string> SaveVideoArguments(const PlayerSettings& s, const ExportArea& area,
                                            const std::string& input, const std::string& output) {
    std::vector<std::string> args;
    AppendRange(args, area);
    args.push_back("cols=" + std::to_string(s.columns));
    args.push_back("rows=" + std::to_string(s.rows));
    args.push_back("blocks=" + std::to_string(s.blocks));
    AppendTransform(args, s);
    args.push_back(RateWord(s));
    args.push_back("FOURCC=" + s.fourcc);
    args.push_back("speed=" + std::to_string(s.frameStep));
    args.push_back("border=" + std::to_string(s.borderWidth));
    args.push_back("border_color=" + Hex(s.borderColor));
    if (s.timeStamp) args.push_back("stamp");
    args.push_back(input);
    args.push_back(output);
    return args;
}

// The same range, table and transform words as the video, minus blocks, rate, FOURCC and step.
std::vector<std::string> SavePictureArguments(const PlayerSettings& s, const ExportArea& area,
                                              const std::string& input, const std::string& output) {
    std::vector<std::string> args;
    AppendRange(args, area);
    args.push_back("cols=" + std::to_string(s.columns));
    args.push_back("rows=" + std::to_string(s.rows));
    AppendTransform(args, s);
    args.push_back("border=" + std::to_string(s.borderWidth));
    args.push_back("border_color=" + Hex(s.borderColor));
    if (s.timeStamp) args.push_back("stamp");
    args.push_back(input);
    args.push_back(output);
    return args;
}

// The extension is lower-cased before the check, so "shot.JPG" keeps its name. The dialog's "All
// files" and JPEG entries both fall through to ".jpg".
std::string PictureSaveName(const std::string& chosen, PictureFilter filter) {
    std::string extension = FileExtension(chosen);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".jpg" || extension == ".jpeg" || extension == ".png" || extension == ".bmp")
        return chosen;
    switch (filter) {
        case PictureFilter::Bmp: return chosen + ".bmp";
        case PictureFilter::Png: return chosen + ".png";
        case PictureFilter::AllFiles:
        case PictureFilter::Jpeg: break;
    }
    return chosen + ".jpg";
}

// The tool name also names the batch script and its log in the temporary folder.
const char* BatchTool(BatchKind kind) {
    return kind == BatchKind::Video ? "GridRenderer" : "GridSnapper";
}

std::string BatchLine(BatchKind kind, const PlayerSettings& s, const ExportArea& area,
                      const std::string& programDirectory, const std::string& entry, const std::string& output) {
    // The tool path is quoted, so a program folder with spaces still runs.
    std::string line = ShellQuote(JoinPath(programDirectory, BatchTool(kind)));
    line += " cols=" + std::to_string(s.columns) + " rows=" + std::to_string(s.rows) +
            " rotate=" + std::to_string(s.rotation);
    if (kind == BatchKind::Video) {
        // FOURCC goes through ShellWord because its text comes straight from the settings.
        line += " speed=" + std::to_string(s.frameStep) + " " + RateWord(s) + " " +
                ShellWord("FOURCC=" + s.fourcc) + " blocks=" + std::to_string(s.blocks);
    }
    line += " border=" + std::to_string(s.borderWidth) + " border_color=" + Hex(s.borderColor);
    // Same fit rule as WidthWord and HeightWord, but only the present sides are written: no
    // "nowidth" or "noheight" words.
    if (s.fitMode == 0 || s.fitMode == 1) line += " width=" + std::to_string(s.outputWidth);
    if (s.fitMode == 0 || s.fitMode == 2) line += " height=" + std::to_string(s.outputHeight);
    // Whole seconds, and only where the area does not reach the file's start or end.
    if (area.fps > 0 && area.beginFrame > 0)
        line += " begin=" + std::to_string(static_cast<std::int64_t>(Seconds(area.beginFrame, area.fps)));
    // Casting to int64 truncates. At 25 fps, endFrame 124 of 250 frames gives "end=4".
    if (area.fps > 0 && area.endFrame != area.frameCount - 1) {
        line += " end=" + std::to_string(static_cast<std::int64_t>(Seconds(area.endFrame, area.fps)));
    } else if (area.fps > 0 && area.beginFrame > 0) {
        // The tools take a begin without an end as the end of 0..begin; the file's whole
        // length (rounded up, clamped by the tools to the last frame) keeps the area's end.
        line += " end=" + std::to_string(static_cast<std::int64_t>(
                              std::ceil(static_cast<double>(area.frameCount) / area.fps)));
    }
    // Mirrors and stamp are added only when on; a line has no "no..." forms for them.
    if (s.mirrorLeftRight) line += " hmirror";
    if (s.mirrorUpDown) line += " vmirror";
    if (s.timeStamp) line += " stamp";
    // Entry and output are quoted singly, so spaces or shell characters in a name stay part of
    // that one argument.
    line += ' ';
    line += ShellQuote(entry);
    line += ' ';
    line += ShellQuote(output);
    return line;
}

// The seed set makes every list file count as taken, so a result never overwrites a source in the
// list. Names are compared by FileIdentity, not by text.
std::vector<std::string> BatchResultPaths(BatchKind kind, const PlayerSettings& s,
                                          const std::vector<std::string>& entries,
                                          const std::vector<std::string>& list, const std::string& resultDirectory) {
    const std::string extension = kind == BatchKind::Video ? ".avi" : PictureExtension(s.pictureFormat);
    std::set<std::string> taken;  // by FileIdentity: the list's files, then each result given
    for (const std::string& file : list) taken.insert(FileIdentity(file));
    std::vector<std::string> results;
    results.reserve(entries.size());
    for (const std::string& entry : entries) {
        const std::string first = JoinPath(resultDirectory, FileNamePart(entry) + extension);
        std::string name = first;
        // The loop tries NumberedName(first, 2), then 3, and so on, always from the unnumbered
        // name, until an identity is free.
        for (int n = 2; taken.count(FileIdentity(name)) != 0; ++n) name = NumberedName(first, n);
        // Recording the chosen name makes a later entry with the same file name move on to the
        // next number.
        taken.insert(FileIdentity(name));
        results.push_back(std::move(name));
    }
    return results;
}

BatchScriptText BatchScript(BatchKind kind, const PlayerSettings& settings, const ExportArea& area,
                            const std::string& programDirectory, const std::vector<std::string>& entries,
                            const std::vector<std::string>& list, const std::string& resultDirectory) {
    // Names are handed out for all entries before any line is checked, so a left-out entry still
    // holds its name and number.
    const std::vector<std::string> results = BatchResultPaths(kind, settings, entries, list, resultDirectory);
    BatchScriptText text;
    std::string lines;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string line = BatchLine(kind, settings, area, programDirectory, entries[i], results[i]);
        // A carriage return is dropped as well as a line feed.
        if (line.find_first_of("\n\r") != std::string::npos) {
            ++text.leftOut;
            continue;
        }
        lines += line;
        lines += '\n';
    }
    // The comment line is written only when something was left out; the count uses singular or
    // plural.
    if (text.leftOut > 0) {
        text.script = "# " + std::to_string(text.leftOut) + (text.leftOut == 1 ? " entry" : " entries") +
                      " left out: a line break in a file or folder name would split the line\n";
    }
    text.script += lines;
    return text;
}

// Singular or plural follows the count, for example 1 gives "1 file was".
std::string LeftOutMessage(int leftOut) {
    return std::to_string(leftOut) + (leftOut == 1 ? " file was" : " files were") +
           " left out of the batch: a line break in a file or folder name would split the "
           "script's line, and a job runner such as GNU parallel would run the rest as a command.";
}

std::vector<std::string> BatchEntries(const std::vector<std::string>& list,
                                      const std::vector<int>& selectedIndexes, bool allFiles) {
    // With allFiles set the selection is ignored and the whole list is returned.
    if (allFiles) return list;
    // Sorting and removing duplicates gives list order with no entry twice, for example indexes
    // {3, 1, 3} give entries 1 and 3.
    std::vector<int> chosen = selectedIndexes;
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    std::vector<std::string> entries;
    for (const int index : chosen)
        if (index >= 0 && static_cast<std::size_t>(index) < list.size()) entries.push_back(list[index]);
    return entries;
}

}  // namespace quiltor::desktop

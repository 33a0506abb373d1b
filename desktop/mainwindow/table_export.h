#pragma once
// What the desktop program hands to GridRenderer and GridSnapper: the argument lists of
// a single save, the picture name rule of the save dialog, and the batch scripts that
// run one tool line per list entry.

#include <cstdint>
#include <string>
#include <vector>

#include "settings/player_settings.h"

namespace quiltor::desktop {

// The played stretch of the current file and the facts that turn it into seconds.
struct ExportArea {
    std::int64_t beginFrame = 0;
    std::int64_t endFrame = 0;
    std::int64_t frameCount = 0;
    double fps = 0;  // 0 while unknown: the whole file is saved
};

// The arguments after the program of a single table video, in the tools' order:
// begin= end= cols= rows= blocks= width height mirrors rotate= rate FOURCC= speed=
// border= border_color= [stamp] input output; "stamp" only when the cells show their time.
std::vector<std::string> SaveVideoArguments(const PlayerSettings& settings, const ExportArea& area,
                                            const std::string& input, const std::string& output);
// The same for a table picture: no blocks, rate, FOURCC or step.
std::vector<std::string> SavePictureArguments(const PlayerSettings& settings, const ExportArea& area,
                                              const std::string& input, const std::string& output);

// Entries of the picture save dialog's filter, in its order.
enum class PictureFilter { AllFiles = 0, Bmp = 1, Jpeg = 2, Png = 3 };
inline constexpr const char* kPictureFilters =
    "All files (*.*);;BMP (*.bmp);;JPEG (*.jpg);;PNG (*.png)";
// A name without a picture extension gets the filter's: "shot" with PNG gives "shot.png",
// "shot.JPG" stays, "shot.tif" with "All files" gives "shot.tif.jpg".
std::string PictureSaveName(const std::string& chosen, PictureFilter filter);

enum class BatchKind { Video, Picture };
// "GridRenderer" or "GridSnapper": the tool, its script "<tool>.sh" and its log "<tool>.log".
const char* BatchTool(BatchKind kind);

// One shell line that runs the tool on `entry` into `output`. begin= and end= are whole
// seconds, written only where the area leaves out the file's start or end. Every path is
// quoted for the shell, so any file name runs the tool on exactly that file. The line is
// complete on its own (no cd, no variables), so a job runner can take lines singly.
std::string BatchLine(BatchKind kind, const PlayerSettings& settings, const ExportArea& area,
                      const std::string& programDirectory, const std::string& entry, const std::string& output);

// The result file of each entry, in order: the result folder, the entry's file name and
// the kind's extension. A batch never writes one name twice nor over a file of `list`:
// where an earlier result or a list file takes the name (one file by SameFile), the
// entry gets the first free " (2)", " (3)" … before the extension.
std::vector<std::string> BatchResultPaths(BatchKind kind, const PlayerSettings& settings,
                                          const std::vector<std::string>& entries,
                                          const std::vector<std::string>& list, const std::string& resultDirectory);

struct BatchScriptText {
    std::string script;
    // Entries without a line: a line break in a name would end the line for a job runner
    // such as GNU parallel, which would run the rest of the name as a command.
    int leftOut = 0;
};
// The whole script: one line per entry, each ended by a line feed, naming its result by
// BatchResultPaths. Entries left out are counted in a comment line at the top, which
// `sh -v` also writes into the batch's log.
BatchScriptText BatchScript(BatchKind kind, const PlayerSettings& settings, const ExportArea& area,
                            const std::string& programDirectory, const std::vector<std::string>& entries,
                            const std::vector<std::string>& list, const std::string& resultDirectory);
// What the window says when a batch left entries out: how many, and why.
std::string LeftOutMessage(int leftOut);

// The entries a batch takes: all of them, or those whose index is selected, in list order.
std::vector<std::string> BatchEntries(const std::vector<std::string>& list,
                                      const std::vector<int>& selectedIndexes, bool allFiles);

}  // namespace quiltor::desktop

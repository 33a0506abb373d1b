#pragma once
// The ffmpeg run that cuts one scene out of its source into an Ogg video file: an
// argument list, never a command line, so no text of a cell can change the command;
// and how a run's end tells whether it made a cut.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

#include "scenes/scene_table.h"

namespace quiltor::desktop {

// "-i" file "-ss" position "-t" duration "-b:v" bitrate*1000000 output: the cells as
// they stand, the bitrate in megabits per second.
QStringList CutArguments(const SceneRow& row, int bitrateMbits, const QString& output);

// The ffmpeg setting, or the ffmpeg found on PATH when it is empty.
QString FfmpegProgram(const std::string& setting);

// The last non-empty line of a program's error output, fed as it arrives in pieces.
// ffmpeg ends its progress lines with "\r", so "\r" ends a line as "\n" does; only the
// last line is kept, so a chatty run costs no memory.
class LastErrorLine {
public:
    void Add(std::string_view bytes);
    // Blanks trimmed; an unfinished line at the end counts as the last one.
    std::string Line() const;

private:
    std::string last_;  // the last non-empty finished line
    std::string open_;  // the line still being written
};

// How one cut run ended.
struct CutRun {
    bool normalExit = false;     // false: it crashed or was killed
    int exitCode = -1;
    long long outputBytes = -1;  // the cut file's size; -1 when there is none
    std::string errorLine;       // the last line of its error output
};

// Nothing when the run made a cut: ended normally with code 0 and left a non-empty
// file. Else why not, for the user: ffmpeg's last line of error where it wrote one.
std::optional<std::string> CutFailure(const CutRun& run);

}  // namespace quiltor::desktop

#pragma once
// The ffmpeg run that cuts one scene out of its source into an Ogg video file: an
// argument list, never a command line, so no text of a cell can change the command.

#include <QString>
#include <QStringList>
#include <string>

#include "scenes/scene_table.h"

namespace quiltor::desktop {

// "-i" file "-ss" position "-t" duration "-b:v" bitrate*1000000 output: the cells as
// they stand, the bitrate in megabits per second.
QStringList CutArguments(const SceneRow& row, int bitrateMbits, const QString& output);

// The ffmpeg setting, or the ffmpeg found on PATH when it is empty.
QString FfmpegProgram(const std::string& setting);

}  // namespace quiltor::desktop

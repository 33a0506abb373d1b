#pragma once
// Many video files read as one video: a folder (its video files in name order, as
// hourly camera archives sort) or an ffconcat list ("ffconcat version 1.0", then
// "file 'path'" lines). Frames are numbered on from one file into the next.

#include <string>
#include <vector>

#include "common/result.h"
#include "compositor/video_source.h"

namespace quiltor {

// Whether `path` is read as many files: a folder, or a file whose first line is
// "ffconcat version 1.0".
bool IsJoinedVideo(const std::string& path);

// The files of a folder (video files by their extension, in name order) or of an
// ffconcat list (relative names taken from the list's folder). Only "file" lines are
// read: any other directive is refused with a message naming its line.
Result<std::vector<std::string>> ListJoinedFiles(const std::string& path);

// Reads a folder or a list as one video through sources made by `single`, with one
// of them open at a time: the first file's size and rate, the frame counts summed,
// files of another size scaled to the first's; a file that cannot be opened is
// passed over with one line on stderr naming it. Opens nothing else.
std::unique_ptr<VideoSource> MakeJoinedSource(SourceFactory single);

// Decides on each open: a folder or a list through MakeJoinedSource, any other path
// through a source made by `single`.
std::unique_ptr<VideoSource> MakeAnyPathSource(SourceFactory single);

}  // namespace quiltor

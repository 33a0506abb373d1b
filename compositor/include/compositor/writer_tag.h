#pragma once
// Which FOURCC tag a table video gets in its container. OpenCV's video writer prints
// its own lines on standard error ("tag 'XVID' is not supported ... fallback to use
// tag 'mp4v'") when a container names the codec otherwise; handing it the
// container's own tag for the same codec writes the same video without them.

#include <optional>
#include <string>

namespace quiltor {

struct WriterTag {
    std::string fourcc;   // what to hand the video writer
    std::string written;  // the tag the file gets, for the report; empty when its container keeps none
    // The writer prints its lines whatever tag it is given: the container keeps no tag
    // for this codec (MPEG-TS, or MJPG in MP4). It still writes the file.
    bool writerWarns = false;
};

// The tag for a video of the codec `asked` names (as OpenCV finds it: the container's
// tags, then AVI's and QuickTime's, then FFmpeg's codec names), written to `path`,
// whose extension picks the container as the writer does. Nothing when `asked` is not
// four characters or names no codec.
std::optional<WriterTag> TagForContainer(const std::string& path, const std::string& asked);

}  // namespace quiltor

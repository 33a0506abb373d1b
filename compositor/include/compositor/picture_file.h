#pragma once
// Writing a table picture as the project writes every file: encoded in memory in the
// format its name's extension asks for, then written under a temporary name and
// renamed over the target, so an existing picture is replaced only by a complete one
// and a failed write leaves it as it was.

#include <optional>
#include <string>

#include <opencv2/core.hpp>

namespace quiltor {

// Why `picture` could not be written to `path` (no picture format has its extension,
// the encoder failed, the file could not be written), or nothing once it is in place.
std::optional<std::string> WritePictureFile(const std::string& path, const cv::Mat& picture);

}  // namespace quiltor

/*
 * Encodes the picture in memory in the format its file name's extension picks, then writes the
 * bytes through WriteFileAtomically. Every failure comes back as a message naming the path;
 * std::nullopt means the file was written.
 */
#include "compositor/picture_file.h"

#include <string_view>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "common/safe_file.h"
#include "common/text.h"

namespace quiltor {

std::optional<std::string> WritePictureFile(const std::string& path, const cv::Mat& picture) {
    const std::string extension = FileExtension(path);
    std::vector<unsigned char> bytes;
    try {
        // A name with no extension, or one OpenCV has no writer for, is refused before any
        // encoding, each with its own message.
        if (extension.empty() || !cv::haveImageWriter(path))
            return "cannot write the picture " + path + ": " +
                   (extension.empty() ? std::string("its name has no picture extension (.png, .jpg, .bmp, ...)")
                                      : "no picture format has the extension " + extension);
        if (!cv::imencode(extension, picture, bytes))
            return "cannot write the picture " + path + ": it could not be encoded as " + extension;
    } catch (const cv::Exception& e) {
        return "cannot write the picture " + path + ": " + e.err;
    }
    // The file is written only after encoding has succeeded, so a picture that cannot be encoded
    // leaves the path untouched.
    const auto written =
        WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written) return written.message();
    return std::nullopt;
}

}  // namespace quiltor

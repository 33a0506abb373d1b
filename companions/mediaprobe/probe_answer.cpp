/*
 * Turns a video's facts into one line of label and value words, names the codec of a file's video
 * stream through libavformat, and writes the line to standard output or a path. The three
 * functions share no state. A caller feeds FormatProbeAnswer's line, with ProbeCodecWord's word,
 * into WriteProbeAnswer.
 */
#include "probe_answer.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "common/safe_file.h"
#include "common/text.h"

namespace quiltor {

// Blanks are stripped so the codec stays one word and the fixed-count scan keeps its alignment; "H
// 264" becomes "H264".
std::string FormatProbeAnswer(const SourceFacts& facts, const std::string& codec) {
    std::string word;
    for (char c : codec)
        if (!std::isspace(static_cast<unsigned char>(c))) word += c;
    return "width " + std::to_string(facts.width) + " height " + std::to_string(facts.height) +
           " fps " + FormatDecimal(facts.fps) + " frames " + std::to_string(facts.frameCount) +
           " codec " + word + "\n";
}

std::string ProbeCodecWord(const std::string& path) {
    AVFormatContext* raw = nullptr;
    // Failing to open the file, read stream info or find a video stream all give an empty word
    // rather than an error.
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return {};
    const auto close = [](AVFormatContext* c) { avformat_close_input(&c); };
    // From here on, the deleter runs avformat_close_input on every return path.
    std::unique_ptr<AVFormatContext, decltype(close)> context(raw, close);
    if (avformat_find_stream_info(context.get(), nullptr) < 0) return {};
    const int stream = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return {};
    // libavcodec names codecs in lower case, such as "h264"; the loop below upper-cases them to
    // "H264".
    std::string word = avcodec_get_name(context->streams[stream]->codecpar->codec_id);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

Result<void> WriteProbeAnswer(const std::string& path, const std::string& text) {
    if (path == "-") {
        // Both the byte count and the flush are checked, so a closed or full pipe is reported.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
            return Result<void>::failure(ErrorCode::SystemError,
                                         std::string("cannot write the answer to standard output: ") +
                                             std::strerror(errno));
        return {};
    }
    struct stat st {};
    // lstat does not follow links, so a link is not S_ISREG and falls through to writing through.
    // A path that does not exist fails lstat and gets the whole-file write as a new name.
    if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return WriteFileAtomically(path, text);

    // A device, a FIFO or a link: written through, as a shell's redirection would.
    return WriteFileThrough(path, text);
}

}  // namespace quiltor

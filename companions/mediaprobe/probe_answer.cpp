#include "probe_answer.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "common/text.h"

namespace quiltor {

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
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return {};
    const auto close = [](AVFormatContext* c) { avformat_close_input(&c); };
    std::unique_ptr<AVFormatContext, decltype(close)> context(raw, close);
    if (avformat_find_stream_info(context.get(), nullptr) < 0) return {};
    const int stream = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return {};
    std::string word = avcodec_get_name(context->streams[stream]->codecpar->codec_id);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

bool WriteFileAtomically(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".part-" + std::to_string(getpid());
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace quiltor

#include "compositor/writer_tag.h"

#include <cctype>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace quiltor {

namespace {

unsigned int TagOf(const std::string& fourcc) {
    const auto c = [&](int i) { return static_cast<unsigned char>(fourcc[i]); };
    return MKTAG(c(0), c(1), c(2), c(3));
}

std::string TextOf(unsigned int tag) {
    std::string text;
    for (int i = 0; i < 4; ++i) text += static_cast<char>((tag >> (8 * i)) & 0xff);
    return text;
}

// The codec the writer takes `tag` for: the container's tags first, then AVI's and
// QuickTime's, then a codec's name in lower case ("h264").
AVCodecID CodecOf(const AVOutputFormat* format, unsigned int tag) {
    AVCodecID codec = av_codec_get_id(format->codec_tag, tag);
    if (codec != AV_CODEC_ID_NONE) return codec;
    const AVCodecTag* const known[] = {avformat_get_riff_video_tags(), avformat_get_mov_video_tags(), nullptr};
    codec = av_codec_get_id(known, tag);
    if (codec != AV_CODEC_ID_NONE) return codec;
    std::string name = TextOf(tag);
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(name.c_str());
    return descriptor ? descriptor->id : AV_CODEC_ID_NONE;
}

}  // namespace

std::optional<WriterTag> TagForContainer(const std::string& path, const std::string& asked) {
    if (asked.size() != 4) return std::nullopt;
    const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
    if (!format) format = av_guess_format("avi", nullptr, nullptr);
    if (!format) return std::nullopt;
    const unsigned int tag = TagOf(asked);
    const AVCodecID codec = CodecOf(format, tag);
    if (codec == AV_CODEC_ID_NONE) return std::nullopt;

    // The writer is silent when the container names this codec by this tag.
    const auto names = [&](unsigned int t) { return t != 0 && av_codec_get_id(format->codec_tag, t) == codec; };
    if (names(tag)) return WriterTag{asked, asked, false};
    const unsigned int own = av_codec_get_tag(format->codec_tag, codec);
    if (names(own)) return WriterTag{TextOf(own), TextOf(own), false};
    // The writer falls back to the container's first tag for the codec, if any; a
    // container without tags (MPEG-TS) keeps none.
    if (!format->codec_tag) return WriterTag{asked, "", true};
    return WriterTag{asked, own != 0 ? TextOf(own) : asked, true};
}

}  // namespace quiltor

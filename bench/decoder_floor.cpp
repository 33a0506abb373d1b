// DecoderFloorBench: the memory that `count` FFmpeg decoders of one video hold by
// themselves, with nothing of ours around them: each is opened with one decoding
// thread, sent to its own place in the video (spread as a table's cells are), decodes
// `frames` frames there and lets each go, and all stay open, as a played table's do.
//   DecoderFloorBench count frames video
// prints: peak_mib P decoders N
// A table's peak memory less this floor is what the table itself costs.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    ~Decoder() {
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Opens `path`, seeks to `share` (0..1) of its length and decodes `frames` frames.
bool OpenAndDecode(Decoder& d, const std::string& path, double share, int frames) {
    if (avformat_open_input(&d.format, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(d.format, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return false;
    d.codec = avcodec_alloc_context3(codec);
    if (!d.codec || avcodec_parameters_to_context(d.codec, d.format->streams[stream]->codecpar) < 0) return false;
    d.codec->thread_count = 1;
    d.codec->thread_type = 0;
    if (avcodec_open2(d.codec, codec, nullptr) < 0) return false;
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        if (static_cast<int>(i) != stream) d.format->streams[i]->discard = AVDISCARD_ALL;
    const std::int64_t at = static_cast<std::int64_t>(share * static_cast<double>(d.format->duration));
    av_seek_frame(d.format, -1, d.format->start_time == AV_NOPTS_VALUE ? at : d.format->start_time + at,
                  AVSEEK_FLAG_BACKWARD);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int decoded = 0;
    bool draining = false;
    while (decoded < frames) {
        const int got = avcodec_receive_frame(d.codec, frame);
        if (got == 0) {
            av_frame_unref(frame);
            ++decoded;
            continue;
        }
        if (got != AVERROR(EAGAIN) || draining) break;
        if (av_read_frame(d.format, packet) < 0) {
            avcodec_send_packet(d.codec, nullptr);
            draining = true;
            continue;
        }
        if (packet->stream_index == stream) avcodec_send_packet(d.codec, packet);
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return decoded > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("Usage: DecoderFloorBench count frames video\n", stderr);
        return 2;
    }
    const int count = std::max(1, std::atoi(argv[1]));
    const int frames = std::max(1, std::atoi(argv[2]));
    const std::string path = argv[3];
    av_log_set_level(AV_LOG_ERROR);
    std::vector<Decoder> decoders(count);
    std::vector<char> ok(count, 0);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < cores; ++w)
        workers.emplace_back([&, w] {
            for (int k = static_cast<int>(w); k < count; k += static_cast<int>(cores))
                ok[k] = OpenAndDecode(decoders[k], path, static_cast<double>(k) / count, frames);
        });
    for (std::thread& t : workers) t.join();
    const int opened = static_cast<int>(std::count(ok.begin(), ok.end(), 1));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_mib %.0f decoders %d\n", usage.ru_maxrss / 1024.0, opened);
    return opened == count ? 0 : 1;
}

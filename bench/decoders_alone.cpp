// DecodersAloneBench: FFmpeg's decoders with nothing of ours around them, as the floor
// and the ceiling a table is measured against.
//   DecodersAloneBench floor count frames video
//     `count` decoders, each with one decoding thread, sent to its own place in the
//     video (spread as a table's cells are), decoding `frames` frames there and letting
//     each go, all held open as a played table's are; prints: peak_mib P decoders N.
//     A table's peak memory less this is what the table itself costs.
//   DecodersAloneBench limit video
//     one single-threaded decoder per core, each decoding the whole video at once;
//     prints: frames_per_second F frames N seconds S. No conversion, no program around
//     them: what the machine's cores decode, which no table loop can pass.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    int stream = -1;
    ~Decoder() {
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Opens `path` with one decoding thread and seeks to `share` (0..1) of its length.
bool Open(Decoder& d, const std::string& path, double share) {
    if (avformat_open_input(&d.format, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(d.format, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (d.stream < 0 || !codec) return false;
    d.codec = avcodec_alloc_context3(codec);
    if (!d.codec || avcodec_parameters_to_context(d.codec, d.format->streams[d.stream]->codecpar) < 0) return false;
    d.codec->thread_count = 1;
    d.codec->thread_type = 0;
    if (avcodec_open2(d.codec, codec, nullptr) < 0) return false;
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        if (static_cast<int>(i) != d.stream) d.format->streams[i]->discard = AVDISCARD_ALL;
    const std::int64_t at = static_cast<std::int64_t>(share * static_cast<double>(d.format->duration));
    av_seek_frame(d.format, -1, d.format->start_time == AV_NOPTS_VALUE ? at : d.format->start_time + at,
                  AVSEEK_FLAG_BACKWARD);
    return true;
}

// Decodes up to `frames` frames (each let go at once, as a cell lets go of frames it
// does not show), or to the end; the frames decoded.
std::int64_t Decode(Decoder& d, std::int64_t frames) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::int64_t decoded = 0;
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
        if (packet->stream_index == d.stream) avcodec_send_packet(d.codec, packet);
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return decoded;
}

// Decodes every frame of `path` with one decoding thread; the frames decoded.
std::int64_t DecodeAll(const std::string& path) {
    Decoder d;
    return Open(d, path, 0.0) ? Decode(d, std::numeric_limits<std::int64_t>::max()) : 0;
}

int Floor(int count, int frames, const std::string& path) {
    std::vector<Decoder> decoders(count);
    std::vector<char> ok(count, 0);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < cores; ++w)
        workers.emplace_back([&, w] {
            for (int k = static_cast<int>(w); k < count; k += static_cast<int>(cores))
                ok[k] = Open(decoders[k], path, static_cast<double>(k) / count) && Decode(decoders[k], frames) > 0;
        });
    for (std::thread& t : workers) t.join();
    const int opened = static_cast<int>(std::count(ok.begin(), ok.end(), 1));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_mib %.0f decoders %d\n", usage.ru_maxrss / 1024.0, opened);
    return opened == count ? 0 : 1;
}

int Limit(const std::string& path) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::int64_t> decoded(cores, 0);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < cores; ++w) workers.emplace_back([&, w] { decoded[w] = DecodeAll(path); });
    for (std::thread& t : workers) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::int64_t frames = 0;
    for (std::int64_t n : decoded) frames += n;
    std::printf("frames_per_second %.1f frames %lld seconds %.3f\n", seconds > 0 ? frames / seconds : 0.0,
                static_cast<long long>(frames), seconds);
    return frames > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "floor" && argc == 5) return Floor(std::max(1, std::atoi(argv[2])), std::max(1, std::atoi(argv[3])), argv[4]);
    if (mode == "limit" && argc == 3) return Limit(argv[2]);
    std::fputs("Usage: DecodersAloneBench floor count frames video | limit video\n", stderr);
    return 2;
}

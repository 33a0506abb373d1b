/*
 * Makes and reads test videos whose frames carry their own number as a colour. FrameColour spreads
 * a number over three 4-bit digits, one per channel, and DecodeRegion averages a region back into
 * that number, so a frame read after lossy coding can still be checked by number. WriteCodedVideo
 * writes such frames through OpenCV, TranscodeToH264 recodes them with the ffmpeg program, and
 * WriteCrashCutAvi writes an MPEG-4 AVI that is never finalised. KeyframeASeekLandsOn reports
 * which frame a plain demuxer seek reaches, and WriteJoinedFolder lays out numbered clips that
 * continue each other's numbering.
 */
#include "frame_video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "process.h"

namespace quiltor::testing {

namespace {
// Digit d is painted as 16 d + 8, the middle of its band, so errors up to 7 survive.
int Level(int digit) { return digit * 16 + 8; }
}  // namespace

// A negative index wraps to the top of the range. For example, 300 is 0x12C, giving digits 12, 2
// and 1, painted as channels 200, 40 and 24.
cv::Vec3b FrameColour(int index) {
    const int n = ((index % kMaxCodedFrames) + kMaxCodedFrames) % kMaxCodedFrames;
    return cv::Vec3b(static_cast<uchar>(Level(n & 15)), static_cast<uchar>(Level((n >> 4) & 15)),
                     static_cast<uchar>(Level((n >> 8) & 15)));
}

// Each channel's digit is value / 16, and a channel more than 6 from that digit's level yields -1.
// For example, 45 reads as digit 2, 5 from level 40, and is accepted, while 54 reads as digit 3, 2
// from level 56.
int DecodeFrameColour(const cv::Vec3b& pixel) {
    int n = 0;
    for (int c = 0; c < 3; ++c) {
        const int digit = pixel[c] / 16;
        if (std::abs(pixel[c] - Level(digit)) > 6) return -1;
        n |= digit << (4 * c);
    }
    return n;
}

// Averaging the region cancels coding noise, and saturate_cast rounds each mean to the nearest
// byte. On a Marked frame the region must avoid the white and grey corners, or they pull the mean
// away from the frame colour.
int DecodeRegion(const cv::Mat& picture, const cv::Rect& region) {
    const cv::Scalar mean = cv::mean(picture(region));
    return DecodeFrameColour(cv::Vec3b(cv::saturate_cast<uchar>(mean[0]),
                                       cv::saturate_cast<uchar>(mean[1]),
                                       cv::saturate_cast<uchar>(mean[2])));
}

// For a 64 x 48 Marked frame, columns 48 to 63 turn white and rows 36 to 47 of columns 0 to 47
// turn grey; the top-left 48 x 36 keeps the frame colour.
cv::Mat MakeCodedFrame(int index, int width, int height, FrameLook look) {
    const cv::Vec3b c = FrameColour(index);
    cv::Mat frame(height, width, CV_8UC3, cv::Scalar(c[0], c[1], c[2]));
    if (look == FrameLook::Marked) {
        frame(cv::Rect(width * 3 / 4, 0, width - width * 3 / 4, height)).setTo(cv::Scalar(255, 255, 255));
        frame(cv::Rect(0, height * 3 / 4, width * 3 / 4, height - height * 3 / 4))
            .setTo(cv::Scalar(128, 128, 128));
    }
    return frame;
}

// Frames are numbered from video.first, so consecutive calls can continue one numbering across
// files. Only a writer that fails to open throws.
void WriteCodedVideo(const std::string& path, const CodedVideo& video) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'),
                           video.fps, cv::Size(video.width, video.height));
    if (!writer.isOpened()) throw std::runtime_error("cannot write test video " + path);
    for (int i = 0; i < video.frames; ++i)
        writer.write(MakeCodedFrame(video.first + i, video.width, video.height, video.look));
}

namespace {

// Closing the file without av_write_trailer leaves the AVI without its index, as if the writer had
// been killed.
struct OutputCloser {
    void operator()(AVFormatContext* c) const {
        avio_closep(&c->pb);  // the file as written so far: no trailer
        avformat_free_context(c);
    }
};
struct EncoderFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

}  // namespace

// Each packet is written as soon as the encoder gives it, so the file holds every frame but no
// trailer. With no B-frames the packets are already in presentation order.
void WriteCrashCutAvi(const std::string& path, const CodedVideo& video, int gop) {
    const auto fail = [&](const char* what) { throw std::runtime_error(std::string(what) + " for " + path); };
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "avi", path.c_str()) < 0) fail("no AVI muxer");
    std::unique_ptr<AVFormatContext, OutputCloser> out(raw);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) fail("no MPEG-4 encoder");
    std::unique_ptr<AVCodecContext, EncoderFreer> enc(avcodec_alloc_context3(codec));
    enc->width = video.width;
    enc->height = video.height;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    // The time base is one tick per frame, so pts i is frame i. For example, 29.97 becomes
    // 2997/100, giving a time base of 100/2997.
    enc->time_base = av_inv_q(av_d2q(video.fps, 100000));
    enc->gop_size = gop;
    enc->max_b_frames = 0;
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 2;
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc.get(), codec, nullptr) < 0) fail("cannot open the MPEG-4 encoder");
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    if (!st || avcodec_parameters_from_context(st->codecpar, enc.get()) < 0) fail("no stream");
    st->codecpar->codec_tag = MKTAG('X', 'V', 'I', 'D');
    st->time_base = enc->time_base;
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) fail("cannot create the file");
    if (avformat_write_header(out.get(), nullptr) < 0) fail("cannot write the header");

    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->width = video.width;
    frame->height = video.height;
    frame->format = AV_PIX_FMT_YUV420P;
    // The buffer's linesize may be padded beyond the width, which is why the planes are copied row
    // by row below.
    av_frame_get_buffer(frame, 0);
    const auto drain = [&] {
        while (avcodec_receive_packet(enc.get(), packet) == 0) {
            av_packet_rescale_ts(packet, enc->time_base, st->time_base);
            packet->stream_index = st->index;
            av_write_frame(out.get(), packet);
        }
    };
    // The extra pass sends nullptr, which puts the encoder into drain mode so its last packets are
    // written.
    for (int i = 0; i <= video.frames; ++i) {
        if (i == video.frames) {
            avcodec_send_frame(enc.get(), nullptr);
            drain();
            break;
        }
        cv::Mat yuv;
        cv::cvtColor(MakeCodedFrame(video.first + i, video.width, video.height, video.look), yuv, cv::COLOR_BGR2YUV_I420);
        // The encoder may still hold a reference to the previous buffer, so the frame is made
        // writable before it is filled again.
        av_frame_make_writable(frame);
        const int w = video.width, h = video.height;
        // cvtColor gives one block of Y, then U, then V. For 64 x 48, U starts at 3072 and V at
        // 3072 + 768 = 3840; this layout assumes even sizes.
        const uchar* planes[3] = {yuv.data, yuv.data + w * h, yuv.data + w * h + (w / 2) * (h / 2)};
        const int widths[3] = {w, w / 2, w / 2};
        const int heights[3] = {h, h / 2, h / 2};
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < heights[p]; ++y)
                std::memcpy(frame->data[p] + y * frame->linesize[p], planes[p] + y * widths[p], widths[p]);
        frame->pts = i;
        avcodec_send_frame(enc.get(), frame);
        drain();
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avio_flush(out->pb);
}

// Seeks backward to the time of frame - 16 (never below 0) relative to the stream's start, then
// turns the first video packet's timestamp back into a frame number. For example, at 25 fps with a
// 1/1000 time base, a landing packet 600 ticks after the start gives 25 * 0.6 + 0.5, truncated to
// 15.
std::int64_t KeyframeASeekLandsOn(const std::string& path, std::int64_t frame) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("cannot open " + path);
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(raw, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(format.get(), nullptr) < 0) throw std::runtime_error("no streams in " + path);
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) throw std::runtime_error("no video in " + path);
    const AVStream* st = format->streams[index];
    const double timeBase = av_q2d(st->time_base);
    const double fps = av_q2d(st->avg_frame_rate);
    const std::int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    const double sec = static_cast<double>(std::max<std::int64_t>(frame - 16, 0)) / fps;
    av_seek_frame(format.get(), index, start + static_cast<std::int64_t>(sec / timeBase + 0.5), AVSEEK_FLAG_BACKWARD);
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            // A packet without a presentation time falls back to its decoding time.
            const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            return static_cast<std::int64_t>(fps * static_cast<double>(pts - start) * timeBase + 0.5);
        }
        av_packet_unref(packet.get());
    }
    throw std::runtime_error("nothing to read after a seek in " + path);
}

// Setting keyint_min to the GOP and turning scene cuts off puts keyframes exactly every gop
// frames, with two B-frames. A low crf keeps the colours close enough for DecodeRegion.
void TranscodeToH264(const std::string& from, const std::string& to, int gop) {
    const std::string g = std::to_string(gop);
    const ProcessResult r =
        RunProcess({"ffmpeg", "-v", "error", "-y", "-i", from, "-c:v", "libx264", "-preset",
                    "veryfast", "-crf", "12", "-g", g, "-keyint_min", g, "-sc_threshold", "0",
                    "-bf", "2", "-pix_fmt", "yuv420p", to});
    if (r.exitCode != 0) throw std::runtime_error("ffmpeg could not make " + to + ": " + r.err);
}

// The numbering runs on across the videos: 1.mkv holds 0 to 29, 2.mkv 30 to 74, 4.mkv 75 to 94 at
// 32 x 32, and 5.mp4 95 to 119. 3.mkv and notes.txt hold text, not video.
JoinedFolder WriteJoinedFolder(const std::string& dir) {
    JoinedFolder folder;
    folder.path = dir;
    folder.broken = dir + "/3.mkv";
    WriteCodedVideo(dir + "/1.mkv", {.frames = 30, .width = 64, .height = 48});
    WriteCodedVideo(dir + "/2.mkv", {.frames = 45, .width = 64, .height = 48, .first = 30});
    WriteCodedVideo(dir + "/4.mkv", {.frames = 20, .width = 32, .height = 32, .first = 75});
    // The lossless source is written outside the folder and removed afterwards, so only the listed
    // files end up inside.
    const std::string lossless = dir + "-5.mkv";  // beside the folder, not in it
    WriteCodedVideo(lossless, {.frames = 25, .width = 64, .height = 48, .first = 95});
    TranscodeToH264(lossless, dir + "/5.mp4", 12);
    std::remove(lossless.c_str());
    for (const std::string& name : {folder.broken, dir + "/notes.txt"}) {
        std::FILE* f = std::fopen(name.c_str(), "w");
        if (!f) throw std::runtime_error("cannot write " + name);
        std::fputs("not a video\n", f);
        std::fclose(f);
    }
    return folder;
}

}  // namespace quiltor::testing

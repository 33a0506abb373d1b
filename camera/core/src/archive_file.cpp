/*
 * Writes BGR frames into an MPEG-4 AVI file through libavformat, whose output goes through a
 * descriptor this code opens itself. open finds a free numbered name with an exclusive create,
 * then Encoder::start sets up the muxer, encoder, colour converter and frame; write converts and
 * encodes each frame and syncs to disk now and then; close drains the encoder and writes the
 * trailer, and the Encoder destructor frees everything. A refused open leaves its reason in
 * failure_.
 */
#include "camera/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "camera/archive.h"
#include "common/text.h"
#include "compositor/tool_output.h"

namespace quiltor::camera {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Names tried before giving up: far more than a folder ever holds of one second.
constexpr int kMaxNameTries = 1000;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using PacketBytes = const std::uint8_t*;
#else
using PacketBytes = std::uint8_t*;
#endif

// The muxer writes through our own descriptor, which was made with O_EXCL.
int WriteToFile(void* opaque, PacketBytes bytes, int size) {
    // opaque is the address of Encoder::fd, given to avio_alloc_context in start.
    const int fd = *static_cast<const int*>(opaque);
    int left = size;
    // A short write loops until every byte is out; EINTR retries, and any other error goes back to
    // libavformat as a negative AVERROR code.
    while (left > 0) {
        const ssize_t done = ::write(fd, bytes, static_cast<size_t>(left));
        if (done < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        bytes += done;
        left -= static_cast<int>(done);
    }
    return size;
}

std::int64_t SeekInFile(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<const int*>(opaque);
    // AVSEEK_SIZE asks for the file's size, not a move, so it is answered with fstat.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is only a hint flag, so it is stripped and lseek gets plain SEEK_SET, SEEK_CUR
    // or SEEK_END.
    const off_t at = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

}  // namespace

struct ArchiveFile::Encoder {
    int fd = -1;
    std::string path;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* convert = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    std::int64_t pts = 0;
    SteadyClock::time_point lastSync = SteadyClock::now();

    // With AVFMT_FLAG_CUSTOM_IO the I/O context belongs to the caller, so it is freed here. Its
    // buffer is freed through io->buffer because avio may swap the buffer it was given. Any
    // partial setup left by a failed start is released here as well.
    ~Encoder() {
        av_packet_free(&packet);
        av_frame_free(&picture);
        sws_freeContext(convert);
        avcodec_free_context(&codec);
        avformat_free_context(format);
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
        if (fd >= 0) ::close(fd);
    }

    bool start(double fps, cv::Size size) {
        const AVCodec* mpeg4 = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        // Refuses non-positive, NaN or infinite rates and empty sizes before anything is
        // allocated.
        if (!mpeg4 || !(fps > 0) || !std::isfinite(fps) || size.width <= 0 || size.height <= 0) return false;
        if (avformat_alloc_output_context2(&format, nullptr, "avi", nullptr) < 0) return false;
        constexpr int kIoBuffer = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
        if (!buffer) return false;
        // Write flag 1 and no read callback: the context only writes and seeks the descriptor.
        io = avio_alloc_context(buffer, kIoBuffer, 1, &fd, nullptr, WriteToFile, SeekInFile);
        if (!io) {
            av_free(buffer);
            return false;
        }
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;

        codec = avcodec_alloc_context3(mpeg4);
        if (!codec) return false;
        // MPEG-4 part 2 keeps the time base's denominator in 16 bits.
        const AVRational rate = av_d2q(fps, 65535);
        // 25 fps gives 25/1, so the time base is 1/25 and each pts step is one frame.
        if (rate.num <= 0 || rate.den <= 0) return false;
        codec->codec_tag = MKTAG('X', 'V', 'I', 'D');
        codec->width = size.width;
        codec->height = size.height;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = av_inv_q(rate);
        codec->framerate = rate;
        codec->gop_size = 12;
        codec->max_b_frames = 0;  // every frame leaves the encoder as it goes in
        // One bit per pixel per frame, capped at INT_MAX/2: 640x480 at 25 fps gives 7,680,000.
        codec->bit_rate = static_cast<std::int64_t>(std::min(fps * size.width * size.height, INT_MAX / 2.0));
        if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(codec, mpeg4, nullptr) < 0) return false;

        stream = avformat_new_stream(format, nullptr);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, codec) < 0) return false;
        stream->time_base = codec->time_base;
        stream->avg_frame_rate = rate;
        if (avformat_write_header(format, nullptr) < 0) return false;
        // The header reaches the file at once, not only once the 64 KiB buffer fills.
        avio_flush(io);

        // Input and output sizes match, so this only converts packed BGR to planar YUV 4:2:0.
        convert = sws_getContext(size.width, size.height, AV_PIX_FMT_BGR24, size.width, size.height,
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        picture = av_frame_alloc();
        packet = av_packet_alloc();
        if (!convert || !picture || !packet) return false;
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = size.width;
        picture->height = size.height;
        return av_frame_get_buffer(picture, 0) >= 0;
    }

    // Sends a frame (or nothing, to drain) and hands every packet out to the file.
    void encode(const AVFrame* frame) {
        // A frame the encoder refuses is dropped. Every packet that is ready is then written
        // before returning.
        if (avcodec_send_frame(codec, frame) < 0) return;
        while (avcodec_receive_packet(codec, packet) == 0) {
            // The muxer may change stream->time_base when it writes the header, so packet times
            // are rescaled from the codec's time base.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_write_frame(format, packet);
            av_packet_unref(packet);
        }
        avio_flush(io);
    }

    void write(const cv::Mat& frame) {
        // The encoder may still hold a reference to the last frame's planes; a frame that cannot
        // be made writable is skipped.
        if (av_frame_make_writable(picture) < 0) return;
        // A single packed plane whose row stride comes from the Mat, so padded rows are read
        // correctly.
        const std::uint8_t* source[1] = {frame.data};
        const int sourceStride[1] = {static_cast<int>(frame.step)};
        sws_scale(convert, source, sourceStride, 0, frame.rows, picture->data, picture->linesize);
        // pts counts frames, so with a time base of 1/fps each frame lasts exactly one period.
        picture->pts = pts++;
        encode(picture);
        // fdatasync runs at most once per kSyncPeriod, which bounds how much recorded video a
        // crash can lose.
        if (SteadyClock::now() - lastSync >= kSyncPeriod) {
            fdatasync(fd);
            lastSync = SteadyClock::now();
        }
    }

    void finish() {
        // A null frame drains the packets the encoder still holds.
        encode(nullptr);
        av_write_trailer(format);
        avio_flush(io);
        fdatasync(fd);
    }
};

ArchiveFile::ArchiveFile() = default;

ArchiveFile::~ArchiveFile() { close(); }

// Closes any archive already open. It tries NumberedName(path, n) for n from 1 to 1000 until an
// exclusive create succeeds; EEXIST moves on to the next name, and any other error stops the
// search.
std::optional<std::string> ArchiveFile::open(const std::string& path, double fps, cv::Size size) {
    close();
    size_ = size;
    failure_.clear();
    auto encoder = std::make_unique<Encoder>();
    for (int n = 1; n <= kMaxNameTries && encoder->fd < 0; ++n) {
        encoder->path = NumberedName(path, n);
        // A file that exists is never opened for writing: another recording may own it.
        encoder->fd = ::open(encoder->path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (encoder->fd < 0 && errno != EEXIST) {
            // errno is saved because WhyUnwritable may change it.
            const int error = errno;
            failure_ = WhyUnwritable(encoder->path).value_or("cannot write " + encoder->path + ": " +
                                                             std::strerror(error));
            return std::nullopt;
        }
    }
    // All 1000 names already existed.
    if (encoder->fd < 0) {
        failure_ = "cannot write " + path + ": " + std::to_string(kMaxNameTries) + " files of its name exist";
        return std::nullopt;
    }
    if (!encoder->start(fps, size)) {
        // The file just created is removed so no empty archive remains; the Encoder's destructor
        // then closes its descriptor.
        unlink(encoder->path.c_str());
        failure_ = "cannot write " + encoder->path + ": the MPEG-4 encoder refuses " + std::to_string(size.width) +
                   "x" + std::to_string(size.height) + " at " + FormatDecimal(fps) + " frames per second";
        return std::nullopt;
    }
    encoder_ = std::move(encoder);
    // The name actually used, which can differ from `path` when a numbered variant was taken.
    return encoder_->path;
}

bool ArchiveFile::close() {
    // Returns whether an archive was open and has now been finished.
    if (!encoder_) return false;
    encoder_->finish();
    encoder_.reset();
    return true;
}

void ArchiveFile::write(const cv::Mat& frame) {
    // The converter was built for size_ and 8-bit BGR, so frames of any other size or type are
    // dropped.
    if (!encoder_ || frame.size() != size_ || frame.type() != CV_8UC3) return;
    encoder_->write(frame);
}

int ReportArchiveNotOpened(std::string_view program, const ArchiveFile& archive) {
    std::fputs("Error! Video file not opened...\n", stdout);
    std::fflush(stdout);
    // The fixed line goes to standard output, the reason to standard error with the program name
    // in front; the caller gets -1.
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), archive.failure().c_str());
    return -1;
}

}  // namespace quiltor::camera

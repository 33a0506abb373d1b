// A video source on FFmpeg's own libraries. Frames are numbered exactly as OpenCV's
// capture numbers them (the same seek rule, the same facts), so tables stay
// frame-exact whichever source reads them; it is faster because frames passed over
// are decoded but never converted, a shown frame is scaled while it is converted,
// the decoder's thread count is chosen by the caller, and a forward jump inside the
// current group of pictures reads on instead of seeking, and frames passed over on
// the way to a target that no other frame refers to are not decoded at all.
//
// A container without a seek index (an AVI cut by a crash, an MPEG transport stream)
// is indexed on open by one pass over its packets: its frames are then counted and
// numbered in presentation order, and seeks start at the right keyframe.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "compositor/video_source.h"
#include "packet_index.h"
#include "per_file_cache.h"

namespace quiltor {

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScalerFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;

double ToDouble(AVRational r) { return r.den ? static_cast<double>(r.num) / r.den : 0.0; }

// A seek aims this many frames before its target (the capture's rule).
constexpr std::int64_t kSeekLead = 16;

// Without an index, a forward jump of up to this many frames reads on.
constexpr std::int64_t kReadOnFrames = 32;

// While reading on to a target, frames up to this many before it are still decoded:
// the last of them comes out after every frame left out before it, so the count of
// frames is complete before the target is reached.
constexpr std::int64_t kDecodedBeforeTarget = 1;

// QUILTOR_DECODE_EVERY_FRAME=1 decodes every frame on the way to a target, as a
// measurement's baseline for leaving frames out.
bool DecodeEveryFrame() {
    const char* text = std::getenv("QUILTOR_DECODE_EVERY_FRAME");
    return text && std::strcmp(text, "1") == 0;
}

class FfmpegSource final : public VideoSource {
public:
    bool open(const std::string& path) override {
        release();
        SetMediaLogLevel();
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return false;
        format_.reset(raw);
        path_ = path;
        if (avformat_find_stream_info(format_.get(), nullptr) < 0) return fail();
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) return fail();
        AVStream* st = format_->streams[stream_];
        codec_ = OpenDecoder(codec, st->codecpar, threads_);
        if (!codec_) return fail();
        decoderThreads_ = threads_;
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!packet_ || !frame_) return fail();
        // Only the chosen stream's packets are needed.
        for (unsigned i = 0; i < format_->nb_streams; ++i)
            if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;

        timeBase_ = ToDouble(st->time_base);
        startTime_ = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        facts_.width = codec_->width;
        facts_.height = codec_->height;
        facts_.fps = Fps();
        facts_.frameCount = TotalFrames();
        next_ = 0;
        skipAllowed_ = !DecodeEveryFrame();
        indexDelay_ = IndexDelay();
        if (LacksSeekIndex()) {
            index_ = SharedPacketIndex(path, [&] { return ScanPackets(format_.get(), stream_); });
            if (index_) useIndex();
        } else if (!indexCovers(facts_.frameCount - 1)) {
            // Some containers read their seek index only when first asked to seek
            // (Matroska's cues, at the end of the file): until then the index holds
            // only the keyframes read so far. A seek to the start reads it.
            av_seek_frame(format_.get(), stream_, startTime_, AVSEEK_FLAG_BACKWARD);
        }
        return true;
    }

    bool isOpened() const override { return static_cast<bool>(codec_); }
    SourceFacts facts() const override { return isOpened() ? facts_ : SourceFacts{}; }

    bool setPosition(double frame) override {
        if (!isOpened()) return false;
        const bool renewed = renewDecoderForThreads();
        if (index_) seekIndexed(static_cast<std::int64_t>(frame), renewed);
        else seek(static_cast<std::int64_t>(frame), renewed);
        return true;
    }

    bool read(cv::Mat& frame) override {
        const bool ok = grab(KeepPicture::Yes) && convert(frame);
        av_frame_unref(frame_.get());
        if (!ok) frame.release();
        return ok;
    }

    bool skip() override { return grab(KeepPicture::No); }

    // Reads on past them, leaving out the frames nothing refers to, so that frames come
    // out exactly as after one skip at a time (never a seek, which numbers frames by
    // their times); only when that count came out uncertain does it seek.
    int skipFrames(int count) override {
        if (count <= 1 || index_ || !firstFrameNumber_ || !(facts_.fps > 0) || !(timeBase_ > 0))
            return VideoSource::skipFrames(count);
        const std::int64_t before = next_;
        const std::int64_t target = next_ + count;
        if (!readOnTo(target)) {
            skipAllowed_ = false;  // as after a move: count every frame from now on
            seekBack(target);
        }
        return static_cast<int>(std::clamp<std::int64_t>(next_ - before, 0, count));
    }

    void release() override {
        scaler_.reset();
        frame_.reset();
        packet_.reset();
        codec_.reset();
        format_.reset();
        stream_ = -1;
        firstFrameNumber_.reset();
        draining_ = false;
        facts_ = {};
        index_.reset();
        sent_.clear();
        skipBefore_ = -1;
        indexDelay_ = 0;
    }

    // Takes effect at the next open, or with a new decoder at the next move.
    void setDecoderThreads(int threads) override { threads_ = std::max(0, threads); }
    void setOutputSize(cv::Size size) override { outputSize_ = size; }

    std::int64_t seekStart(std::int64_t frame) override {
        if (!isOpened() || facts_.frameCount <= 0) return -1;
        frame = std::clamp<std::int64_t>(frame, 0, facts_.frameCount - 1);
        if (index_) return index_->packets[index_->keyFor(frame)].frame;
        if (!(facts_.fps > 0) || !(timeBase_ > 0) || !indexCovers(frame)) return -1;
        const std::optional<std::int64_t> key = seekKeyframeTime(frame);
        if (!key) return -1;
        const std::int64_t number = NumberOf(*key) - firstFrameNumber_.value_or(0);
        return std::clamp<std::int64_t>(number, 0, frame);
    }

private:
    bool fail() {
        release();
        return false;
    }

    AVStream* stream() const { return format_->streams[stream_]; }

    static CodecPtr OpenDecoder(const AVCodec* codec, const AVCodecParameters* parameters, int threads) {
        CodecPtr decoder(avcodec_alloc_context3(codec));
        if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0) return nullptr;
        decoder->thread_count = threads;
        if (threads == 1) decoder->thread_type = 0;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
        return decoder;
    }

    // A decoder's thread count is fixed when it opens: a changed count takes a new
    // decoder, which knows nothing of the frames before, so the move must seek. True
    // when it did; a decoder that cannot be opened leaves the old one.
    bool renewDecoderForThreads() {
        if (threads_ == decoderThreads_) return false;
        decoderThreads_ = threads_;
        CodecPtr renewed = OpenDecoder(codec_->codec, stream()->codecpar, threads_);
        if (!renewed) return false;
        av_frame_unref(frame_.get());
        codec_ = std::move(renewed);
        draining_ = false;
        sent_.clear();
        fed_ = -1;  // an indexed container then never reads on into the new decoder
        return true;
    }

    // The rate and count OpenCV's capture reports for the same file.
    double Fps() const {
        double fps = ToDouble(stream()->avg_frame_rate);
        if (fps < 1e-6) fps = ToDouble(av_guess_frame_rate(format_.get(), stream(), nullptr));
        if (fps < 1e-6 && timeBase_ > 0) fps = 1.0 / timeBase_;
        return fps;
    }
    double DurationSec() const {
        double sec = static_cast<double>(format_->duration) / AV_TIME_BASE;
        if (sec < 1e-6) sec = static_cast<double>(stream()->duration) * timeBase_;
        return sec;
    }
    std::int64_t TotalFrames() const {
        std::int64_t frames = stream()->nb_frames;
        if (frames == 0) frames = static_cast<std::int64_t>(std::floor(DurationSec() * Fps() + 0.5));
        return frames;
    }

    // Frame number of a timestamp: seconds from the stream's start times the rate, rounded.
    std::int64_t NumberOf(std::int64_t pts) const {
        const double sec = static_cast<double>(pts - startTime_) * timeBase_;
        return static_cast<std::int64_t>(facts_.fps * sec + 0.5);
    }
    std::int64_t FrameTimestamp() const {
        if (frame_->pts != AV_NOPTS_VALUE) return frame_->pts;
        if (frame_->best_effort_timestamp != AV_NOPTS_VALUE) return frame_->best_effort_timestamp;
        return frame_->pkt_dts;
    }

    // Decodes the next frame in presentation order into frame_.
    bool decode() {
        for (;;) {
            const int got = avcodec_receive_frame(codec_.get(), frame_.get());
            if (got == 0) return true;
            if (got != AVERROR(EAGAIN) || draining_) return false;
            if (av_read_frame(format_.get(), packet_.get()) < 0) {
                avcodec_send_packet(codec_.get(), nullptr);  // end of file: drain
                draining_ = true;
                continue;
            }
            // A damaged packet is passed over, as the capture does.
            if (packet_->stream_index == stream_ && (!index_ || placePacket())) {
                if (!index_) noteSent();
                avcodec_send_packet(codec_.get(), packet_.get());
            }
            av_packet_unref(packet_.get());
        }
    }

    // A decoded picture is let go at once unless it is to be shown, so that the
    // decoder can reuse its buffer: with hundreds of decoders that is a frame each.
    enum class KeepPicture { No, Yes };

    // Decodes the frame numbered next_ (no colour work) and moves past it.
    bool grab(KeepPicture keep) {
        if (!isOpened()) return false;
        if (index_) return grabIndexed(keep);
        if (stream()->nb_frames > 0 && next_ > stream()->nb_frames) return false;
        if (!decode()) return false;
        next_ += takeLeftOut();
        const std::int64_t ts = FrameTimestamp();
        const std::int64_t number = ts == AV_NOPTS_VALUE ? 0 : NumberOf(ts);
        if (!firstFrameNumber_) firstFrameNumber_ = number;
        decodedNumber_ = number - *firstFrameNumber_;
        if (keep == KeepPicture::No) av_frame_unref(frame_.get());
        ++next_;
        return true;
    }

    // The number of the file's first frame, from the timestamp of the first frame
    // decoded. Every source of the file finds the same, so only the first source of
    // the process decodes it (a keyframe, costly beside the frames a cell then needs).
    // True when this source decoded it; else it has decoded nothing yet.
    bool learnFirstFrameNumber() {
        static PerFileCache<std::optional<std::int64_t>> firstNumbers(16);
        bool decoded = false;
        firstFrameNumber_ = firstNumbers.get(path_, [&] {
            grab(KeepPicture::No);
            decoded = true;
            return firstFrameNumber_;
        });
        return decoded;
    }

    // Jumps so that the next grab gives frame `target`, by the capture's rule: seek
    // a little before the target, number the first frame from its timestamp and
    // decode on; seek further back when that frame is already past the target.
    void seek(std::int64_t target, bool renewed) {
        target = std::clamp<std::int64_t>(target, 0, std::max<std::int64_t>(facts_.frameCount, 0));
        const bool fresh = !firstFrameNumber_ && facts_.frameCount > 1 && !learnFirstFrameNumber();
        if (!(facts_.fps > 0) || !(timeBase_ > 0)) {
            // Without a rate or time base no timestamp can be aimed at: start over and read on.
            av_seek_frame(format_.get(), stream_, startTime_, AVSEEK_FLAG_BACKWARD);
            flush();
            next_ = 0;
            while (next_ < target && grab(KeepPicture::No)) {
            }
            return;
        }
        // A source that has decoded nothing reads on from the file's start just as one
        // that decoded the first frame there reads on from the second.
        const std::int64_t at = fresh ? 1 : next_;
        const bool exact = !renewed && target >= at && readOnIsCheaper(at, target) ? readOnTo(target) : seekBack(target);
        if (exact) return;
        // Frames left out were not where their timestamps said: count every frame from now on.
        skipAllowed_ = false;
        seekBack(target);
    }

    // Seeks before `target` and decodes on to it; false when the frames left out on
    // the way could not be counted exactly.
    bool seekBack(std::int64_t target) {
        std::int64_t delta = kSeekLead;
        for (;;) {
            const std::int64_t from = std::max<std::int64_t>(target - delta, 0);
            if (facts_.frameCount > 1) av_seek_frame(format_.get(), stream_, SeekStamp(from), AVSEEK_FLAG_BACKWARD);
            flush();
            if (target == 0) {
                next_ = 0;
                return true;
            }
            next_ = 0;  // the check against the frame count in grab() must not stop this
            if (!grab(KeepPicture::No)) {
                next_ = target;
                return true;
            }
            if (target == 1) {
                next_ = 1;
                return true;
            }
            const std::int64_t number = decodedNumber_;
            if (number < 0 || number > target - 1) {
                if (from == 0 || delta >= INT_MAX / 4) {
                    next_ = number + 1;
                    return true;
                }
                delta = delta < 16 ? delta * 2 : delta * 3 / 2;
                continue;
            }
            next_ = number + 1;
            return readOnTo(target);
        }
    }

    // Decodes on to frame `target`, leaving out the frames before it that no other
    // frame refers to (non-reference B-frames). The decoder gives nothing for a frame
    // left out, so those are counted by the timestamps of the packets sent; false when
    // that count is not certain, and the position is then unknown.
    bool readOnTo(std::int64_t target) {
        skipBefore_ = skipAllowed_ ? target : -1;
        while (next_ < target && grab(KeepPicture::No)) {
        }
        skipBefore_ = -1;
        return next_ <= target &&
               std::none_of(sent_.begin(), sent_.end(), [](const Sent& s) { return s.mayLeaveOut; });
    }

    // Tells the decoder whether it may leave out the packet about to be sent, and notes
    // the packet so that frames it leaves out are counted.
    void noteSent() {
        const std::int64_t pts = packet_->pts;
        const bool leaveOut = skipBefore_ >= 0 && pts != AV_NOPTS_VALUE && firstFrameNumber_ &&
                              (packet_->flags & AV_PKT_FLAG_CORRUPT) == 0 &&
                              NumberOf(pts) - *firstFrameNumber_ < skipBefore_ - kDecodedBeforeTarget;
        codec_->skip_frame = leaveOut ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        if (pts == AV_NOPTS_VALUE) return;
        if (sent_.size() >= kMaxSent) sent_.erase(sent_.begin());
        sent_.push_back({pts, leaveOut});
    }

    // Frames come out in presentation order: a packet sent with an earlier timestamp
    // than the frame just decoded that has not come out never will. Those the decoder
    // was allowed to leave out are counted as frames passed over; a damaged packet,
    // as the capture does, is not.
    std::int64_t takeLeftOut() {
        const std::int64_t pts = frame_->pts;
        if (pts == AV_NOPTS_VALUE) return 0;
        std::int64_t leftOut = 0;
        bool matched = false;
        auto kept = sent_.begin();
        for (const Sent& s : sent_) {
            if (s.pts < pts) {
                leftOut += s.mayLeaveOut ? 1 : 0;
            } else if (s.pts == pts && !matched) {
                matched = true;
            } else {
                *kept++ = s;
            }
        }
        sent_.erase(kept, sent_.end());
        return leftOut;
    }

    void flush() {
        avcodec_flush_buffers(codec_.get());
        draining_ = false;
        sent_.clear();
    }

    // Reading on is cheaper than seeking when the keyframe a seek would land on is
    // not after the last frame decoded, the one before `at`; without an index, for
    // short jumps only.
    bool readOnIsCheaper(std::int64_t at, std::int64_t target) const {
        if (target == at) return true;
        if (!firstFrameNumber_ || at == 0) return false;
        if (indexCovers(target)) {
            const std::optional<std::int64_t> key = seekKeyframeTime(target);
            return key && *key <= SeekStamp(at - 1 + *firstFrameNumber_);  // the last frame decoded
        }
        return target - at <= kReadOnFrames;
    }

    // Whether the container's index reaches where a seek to frame `frame` aims (as
    // seekKeyframeTime looks it up): one that ends before (read only as far as the file
    // was read) may not know the keyframes there.
    bool indexCovers(std::int64_t frame) const {
        if (!format_ || stream_ < 0 || !(facts_.fps > 0) || !(timeBase_ > 0)) return false;
        AVStream* st = stream();
        const int entries = avformat_index_get_entries_count(st);
        if (entries <= 0) return false;
        return avformat_index_get_entry(st, entries - 1)->timestamp + indexDelay_ >=
               SeekStamp(std::max<std::int64_t>(frame - kSeekLead, 0));
    }

    // The presentation time of the keyframe a seek to `target` lands on (it aims a
    // little before the target), from the container's index; none without one.
    std::optional<std::int64_t> seekKeyframeTime(std::int64_t target) const {
        AVStream* st = stream();
        if (avformat_index_get_entries_count(st) <= 0) return std::nullopt;
        const int k = av_index_search_timestamp(
            st, SeekStamp(std::max<std::int64_t>(target - kSeekLead, 0)) - indexDelay_, AVSEEK_FLAG_BACKWARD);
        if (k < 0) return std::nullopt;
        return avformat_index_get_entry(st, k)->timestamp + indexDelay_;
    }

    // How far the index's times run ahead of the frames' presentation times. MP4's
    // index holds decoding times, earlier than presentation by the reordering delay of
    // B-frames, and its seek takes the time asked for as a presentation time, so a
    // keyframe is reached only from its presentation time on. Measured by the first
    // frame's presentation time against the index's first time; 0 where the index
    // holds presentation times.
    std::int64_t IndexDelay() const {
        AVStream* st = stream();
        if (avformat_index_get_entries_count(st) <= 0) return 0;
        return std::max<std::int64_t>(startTime_ - avformat_index_get_entry(st, 0)->timestamp, 0);
    }

    // The timestamp a seek aims at to start decoding at frame `from` (the capture's rule).
    std::int64_t SeekStamp(std::int64_t from) const {
        const double sec = static_cast<double>(from) / facts_.fps;
        return startTime_ + static_cast<std::int64_t>(sec / timeBase_ + 0.5);
    }

    // ---- Containers indexed on open -------------------------------------------------

    // Containers whose own seeks cannot land on a frame: a transport stream seeks by
    // searching timestamps; an AVI without its index (cut by a crash, or written to a
    // pipe) knows neither its frames nor, often, their count.
    bool LacksSeekIndex() const {
        const char* name = format_->iformat->name;
        if (std::strcmp(name, "mpegts") == 0) return true;
        if (std::strcmp(name, "avi") != 0) return false;
        const std::int64_t declared = stream()->nb_frames;
        return declared <= 0 || avformat_index_get_entries_count(stream()) < declared;
    }

    void useIndex() {
        // An AVI seeks through its own index once it holds the keyframes (entered at
        // a packet's byte position, it loses the count its timestamps come from);
        // other containers are entered at a keyframe's byte position. An AVI packet's
        // position is that of its data; the AVI's index points at the chunk's header,
        // eight bytes before it (four-character code and size).
        seekByTimestamp_ = std::strcmp(format_->iformat->name, "avi") == 0;
        constexpr std::int64_t kChunkHeader = 8;
        if (seekByTimestamp_)
            for (std::int64_t k : index_->keys) {
                const PacketIndex::Packet& p = index_->packets[k];
                av_add_index_entry(stream(), p.pos - kChunkHeader, p.dts, 0, 0, AVINDEX_KEYFRAME);
            }
        facts_.frameCount = index_->frameCount();
        exhausted_ = index_->frameCount() == 0;
        if (!exhausted_) enterAt(index_->keys.empty() ? 0 : index_->keys.front());
        next_ = 0;
    }

    // Restarts decoding at packet `k` (a keyframe).
    void enterAt(std::int64_t k) {
        const PacketIndex::Packet& p = index_->packets[k];
        if (seekByTimestamp_) av_seek_frame(format_.get(), stream_, p.dts, AVSEEK_FLAG_BACKWARD);
        else av_seek_frame(format_.get(), stream_, p.pos, AVSEEK_FLAG_BYTE);
        flush();
        enteredAt_ = k;
        fed_ = k - 1;
        decodedNumber_ = -1;
        countedFrames_ = 0;
    }

    // Finds the packet just read in the index and gives it its frame number; a packet
    // the index does not hold (cut short, or written after the pass) is left out.
    bool placePacket() {
        const std::int64_t at = index_->find(packet_->pos, fed_ + 1);
        if (at < 0) return false;
        fed_ = at;
        if (index_->framesFromTimestamps) packet_->pts = index_->packets[at].frame;
        packet_->dts = at;
        return true;
    }

    // Decodes on to the frame numbered next_ or the first after it.
    bool grabIndexed(KeepPicture keep) {
        if (exhausted_) return false;
        for (;;) {
            if (!decode()) return false;
            // Frames come out in presentation order: without timestamps to carry their
            // numbers, they are counted on from the keyframe decoding started at.
            const std::int64_t ts = FrameTimestamp();
            decodedNumber_ = index_->framesFromTimestamps && ts != AV_NOPTS_VALUE
                                 ? ts
                                 : index_->packets[enteredAt_].frame + countedFrames_;
            ++countedFrames_;
            if (decodedNumber_ >= next_) break;
            av_frame_unref(frame_.get());
        }
        if (keep == KeepPicture::No) av_frame_unref(frame_.get());
        next_ = decodedNumber_ + 1;
        return true;
    }

    // Reads on when the decoder already holds what the target needs (its keyframe is
    // fed and nothing at or after it has come out), else enters at its keyframe.
    void seekIndexed(std::int64_t target, bool renewed) {
        next_ = std::clamp<std::int64_t>(target, 0, index_->frameCount());
        exhausted_ = next_ >= index_->frameCount();
        if (exhausted_) return;
        const std::int64_t key = index_->keyFor(next_);
        const bool readOn = !renewed && key >= enteredAt_ && key <= fed_ && decodedNumber_ < next_ && !draining_;
        if (!readOn) enterAt(key);
    }

    // Converts the decoded frame to BGR at the output size (fast bilinear when scaling,
    // a third of the cost of the filtered bilinear and as sharp as cv::resize;
    // bicubic at full size, as the capture converts).
    bool convert(cv::Mat& out) {
        const int srcW = frame_->width;
        const int srcH = frame_->height;
        if (srcW <= 0 || srcH <= 0) return false;
        const bool scaled = !outputSize_.empty() && outputSize_ != cv::Size(srcW, srcH);
        const cv::Size size = scaled ? outputSize_ : cv::Size(srcW, srcH);
        scaler_.reset(sws_getCachedContext(scaler_.release(), srcW, srcH,
                                           static_cast<AVPixelFormat>(frame_->format), size.width,
                                           size.height, AV_PIX_FMT_BGR24,
                                           scaled ? SWS_FAST_BILINEAR : SWS_BICUBIC, nullptr, nullptr,
                                           nullptr));
        if (!scaler_) return false;
        out.create(size, CV_8UC3);
        uint8_t* planes[4] = {out.data, nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(out.step[0]), 0, 0, 0};
        sws_scale(scaler_.get(), frame_->data, frame_->linesize, 0, srcH, planes, strides);
        return true;
    }

    std::string path_;
    FormatPtr format_;
    CodecPtr codec_;
    PacketPtr packet_;
    FramePtr frame_;
    ScalerPtr scaler_;
    int stream_ = -1;
    int threads_ = 0;         // asked for
    int decoderThreads_ = 0;  // the decoder's, as opened
    cv::Size outputSize_;
    SourceFacts facts_;
    double timeBase_ = 0;
    std::int64_t startTime_ = 0;
    std::int64_t indexDelay_ = 0;  // see IndexDelay()
    std::optional<std::int64_t> firstFrameNumber_;  // number of the file's first frame
    std::int64_t next_ = 0;                         // number of the frame the next grab gives
    std::int64_t decodedNumber_ = 0;                // number of the last decoded frame, by its time
    bool draining_ = false;
    // Packets sent and not yet come out as frames, while reading on leaves frames out.
    struct Sent {
        std::int64_t pts;
        bool mayLeaveOut;
    };
    static constexpr std::size_t kMaxSent = 256;  // bounds the list when frames lack timestamps
    std::vector<Sent> sent_;
    std::int64_t skipBefore_ = -1;  // while reading on to this frame, frames before it may be left out
    bool skipAllowed_ = true;       // off once a count came out wrong
    // Containers indexed on open.
    std::shared_ptr<const PacketIndex> index_;
    bool seekByTimestamp_ = false;
    bool exhausted_ = false;         // positioned past the last frame
    std::int64_t enteredAt_ = 0;     // the keyframe decoding last started at
    std::int64_t fed_ = -1;          // the last packet given to the decoder
    std::int64_t countedFrames_ = 0;  // frames decoded since entering
};

}  // namespace

std::unique_ptr<VideoSource> MakeFfmpegSource() { return std::make_unique<FfmpegSource>(); }

}  // namespace quiltor

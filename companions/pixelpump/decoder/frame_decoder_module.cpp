/*
 * Implements the C decoder interface over a read-ahead reader. Each handle owns the reader and one
 * reusable frame that every read decodes into before copying it out. Callers go new, open, read as
 * often as needed, then free. Each entry point catches every exception and reports it as 0 or
 * nullptr, so none crosses the C boundary.
 */
#include <cstring>

#include <opencv2/core.hpp>

#include "compositor/video_source.h"
#include "frame_decoder_api.h"
#include "read_ahead.h"

// The frame is kept between reads so its buffer can be reused.
struct QuiltorFrameDecoder {
    quiltor::ReadAhead reader{quiltor::MakeVideoSource(), 4};
    cv::Mat frame;
};

namespace {

// Refuses any frame that is not 8-bit three-channel or whose packed size differs from `bytes`;
// 1920 x 1080 needs exactly 6,220,800. Copies row by row because a cv::Mat row may be padded.
bool CopyRows(const cv::Mat& frame, unsigned char* pixels, std::size_t bytes) {
    const std::size_t rowBytes = static_cast<std::size_t>(frame.cols) * 3;
    if (frame.type() != CV_8UC3 || rowBytes * frame.rows != bytes) return false;
    for (int r = 0; r < frame.rows; ++r) std::memcpy(pixels + r * rowBytes, frame.ptr(r), rowBytes);
    return true;
}

}  // namespace

extern "C" {

// If allocation or the reader's construction throws, the caller gets nullptr.
[[gnu::visibility("default")]] QuiltorFrameDecoder* quiltor_decoder_new() {
    try {
        return new QuiltorFrameDecoder;
    } catch (...) {
        return nullptr;
    }
}

[[gnu::visibility("default")]] void quiltor_decoder_free(QuiltorFrameDecoder* decoder) { delete decoder; }

// `facts` is written only when the open succeeds.
[[gnu::visibility("default")]] int quiltor_decoder_open(QuiltorFrameDecoder* decoder, const char* path,
                                                         QuiltorVideoFacts* facts) {
    try {
        if (!decoder->reader.open(path)) return 0;
        const quiltor::SourceFacts& f = decoder->reader.facts();
        *facts = {f.width, f.height, f.frameCount, f.fps};
        return 1;
    } catch (...) {
        return 0;
    }
}

[[gnu::visibility("default")]] int quiltor_decoder_read(QuiltorFrameDecoder* decoder, std::int64_t index,
                                                         unsigned char* pixels, std::size_t bytes) {
    try {
        // A failed decode and a size mismatch both report 0.
        if (!decoder->reader.read(index, decoder->frame)) return 0;
        return CopyRows(decoder->frame, pixels, bytes) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
}

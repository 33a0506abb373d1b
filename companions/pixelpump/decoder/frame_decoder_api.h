#pragma once
// The C interface of PixelPump's decoder module. The module carries the heavy video
// libraries; PixelPump loads it after its names exist, so that it is ready to talk
// within moments of its start however long those libraries take to load.

#include <cstddef>
#include <cstdint>

extern "C" {

struct QuiltorFrameDecoder;

// Symbol names, for dlsym.
#define QUILTOR_DECODER_NEW "quiltor_decoder_new"
#define QUILTOR_DECODER_FREE "quiltor_decoder_free"
#define QUILTOR_DECODER_OPEN "quiltor_decoder_open"
#define QUILTOR_DECODER_READ "quiltor_decoder_read"

struct QuiltorVideoFacts {
    int width;
    int height;
    std::int64_t frames;
    double fps;
};

QuiltorFrameDecoder* quiltor_decoder_new();
void quiltor_decoder_free(QuiltorFrameDecoder* decoder);
// 1 when the video opened; `facts` then describes it.
int quiltor_decoder_open(QuiltorFrameDecoder* decoder, const char* path, QuiltorVideoFacts* facts);
// 1 when frame `index` was decoded into `pixels`: rows top to bottom, blue-green-red,
// no padding, exactly `bytes` = width * height * 3 bytes.
int quiltor_decoder_read(QuiltorFrameDecoder* decoder, std::int64_t index, unsigned char* pixels,
                         std::size_t bytes);

using QuiltorDecoderNewFn = QuiltorFrameDecoder* (*)();
using QuiltorDecoderFreeFn = void (*)(QuiltorFrameDecoder*);
using QuiltorDecoderOpenFn = int (*)(QuiltorFrameDecoder*, const char*, QuiltorVideoFacts*);
using QuiltorDecoderReadFn = int (*)(QuiltorFrameDecoder*, std::int64_t, unsigned char*, std::size_t);
}

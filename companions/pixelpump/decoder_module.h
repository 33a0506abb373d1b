#pragma once
// PixelPump's handle on its decoder module (see decoder/frame_decoder_api.h).

#include <cstdint>
#include <string>

#include "decoder/frame_decoder_api.h"

namespace quiltor {

class DecoderModule {
public:
    // Loads the module from the folder of the running program.
    DecoderModule();
    ~DecoderModule();
    DecoderModule(const DecoderModule&) = delete;
    DecoderModule& operator=(const DecoderModule&) = delete;

    bool loaded() const { return decoder_ != nullptr; }
    // Why the module could not be loaded.
    const std::string& error() const { return error_; }

    bool open(const std::string& path, QuiltorVideoFacts& facts);
    bool read(std::int64_t index, unsigned char* pixels, std::size_t bytes);

private:
    void* library_ = nullptr;
    QuiltorFrameDecoder* decoder_ = nullptr;
    QuiltorDecoderFreeFn free_ = nullptr;
    QuiltorDecoderOpenFn open_ = nullptr;
    QuiltorDecoderReadFn read_ = nullptr;
    std::string error_;
};

}  // namespace quiltor

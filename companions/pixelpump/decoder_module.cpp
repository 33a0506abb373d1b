/*
 * Loads the decoder library that sits beside the running program, looks up its four entry points
 * and makes one decoder instance with them. Any failure on the way leaves the decoder null and a
 * reason in error_, and open and read then just return false.
 */
#include "decoder_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace quiltor {

namespace {

std::string ProgramFolder() {
    char path[PATH_MAX];
    // readlink does not end the text with a NUL, so the returned length builds the string; one
    // byte is held back in case the path fills the buffer.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    const std::string exe(path, static_cast<std::size_t>(length));
    const auto slash = exe.rfind('/');
    // "/opt/q/PixelPump" gives "/opt/q"; a path with no slash falls back to the current folder.
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

}  // namespace

DecoderModule::DecoderModule() {
    const std::string path = ProgramFolder() + "/PixelPumpDecoder.so";
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        error_ = std::string("cannot load the decoder: ") + dlerror();
        return;
    }
    auto make = reinterpret_cast<QuiltorDecoderNewFn>(dlsym(library_, QUILTOR_DECODER_NEW));
    free_ = reinterpret_cast<QuiltorDecoderFreeFn>(dlsym(library_, QUILTOR_DECODER_FREE));
    open_ = reinterpret_cast<QuiltorDecoderOpenFn>(dlsym(library_, QUILTOR_DECODER_OPEN));
    read_ = reinterpret_cast<QuiltorDecoderReadFn>(dlsym(library_, QUILTOR_DECODER_READ));
    if (!make || !free_ || !open_ || !read_) {
        error_ = "the decoder " + path + " lacks its functions";
        return;
    }
    // Reached only when all four functions were found, so free_, open_ and read_ are usable
    // whenever decoder_ is set.
    decoder_ = make();
    if (!decoder_) error_ = "the decoder could not start";
}

DecoderModule::~DecoderModule() {
    if (decoder_) free_(decoder_);
    // The module stays mapped: libraries it pulled in may have registered exit handlers.
}

bool DecoderModule::open(const std::string& path, QuiltorVideoFacts& facts) {
    // Only a return of 1 from the library counts as success.
    return decoder_ && open_(decoder_, path.c_str(), &facts) == 1;
}

bool DecoderModule::read(std::int64_t index, unsigned char* pixels, std::size_t bytes) {
    return decoder_ && read_(decoder_, index, pixels, bytes) == 1;
}

}  // namespace quiltor

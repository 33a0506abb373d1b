#pragma once
// A 24-bit picture: rows from the top, each Width x 3 bytes of blue, green, red, with
// no padding, as PixelPump delivers frames. The window shows it as a BGR888 image.

#include <cstddef>
#include <vector>

namespace quiltor::desktop {

struct Picture24 {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;

    Picture24() = default;
    Picture24(int w, int h) { Resize(w, h); }
    void Resize(int w, int h) {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        bytes.assign(RowBytes() * static_cast<std::size_t>(height), 0);
    }
    std::size_t RowBytes() const { return static_cast<std::size_t>(width) * 3; }
    // Row r, counted from the top; nothing when r is outside the picture.
    unsigned char* Row(int r) {
        return r >= 0 && r < height && !bytes.empty() ? bytes.data() + RowBytes() * static_cast<std::size_t>(r)
                                                       : nullptr;
    }
    const unsigned char* Row(int r) const { return const_cast<Picture24*>(this)->Row(r); }
};

}  // namespace quiltor::desktop

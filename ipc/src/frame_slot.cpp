/*
 * Lays out a frame slot as a header (16-bit width and height and a 32-bit counter, low byte first,
 * then a zero-padded time text at offset 8) followed by width × height × 3 pixel bytes.
 * FrameSlotWriter creates the named block sized for one picture, and publish writes a header, then
 * the pixels, with a new counter each time. FrameSlotReader opens the name again at every read,
 * maps again only when the file's size, device or inode changed, and copies the pixels only after
 * checking the header against the block's size.
 */
#include "ipc/frame_slot.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "named_file.h"

namespace quiltor::ipc {

namespace {

void PutU16(unsigned char* at, std::uint16_t v) {
    at[0] = static_cast<unsigned char>(v & 0xff);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void PutU32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

// Sign-extends, so a stored size above 32767 reads back negative and the reader gives Empty for
// it.
std::int16_t GetI16(const unsigned char* at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
}

std::uint32_t GetU32(const unsigned char* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return v;
}

}  // namespace

// Camera 2 gives "CAM_RECORDER_FRAME_2".
std::string CameraFrameSlotName(int camera) { return "CAM_RECORDER_FRAME_" + std::to_string(camera); }
std::string CameraTableSlotName(int camera) { return "CAM_RECORDER_TABLE_" + std::to_string(camera); }

// Negative sizes give 0; 640×480 gives kSlotHeaderBytes + 921600.
std::size_t SlotBytes(int width, int height) {
    if (width < 0 || height < 0) return 0;
    return kSlotHeaderBytes + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

void WriteSlotHeader(unsigned char* at, int width, int height, std::uint32_t counter,
                     std::string_view timeText) {
    PutU16(at, static_cast<std::uint16_t>(width));
    PutU16(at + 2, static_cast<std::uint16_t>(height));
    PutU32(at + 4, counter);
    std::memset(at + 8, 0, kSlotTimeTextBytes);
    // 19 characters at most, so the text always ends with a zero byte.
    std::memcpy(at + 8, timeText.data(), std::min(timeText.size(), kSlotTimeTextBytes - 1));
}

SlotHeader ReadSlotHeader(const unsigned char* at) {
    SlotHeader h;
    h.width = GetI16(at);
    h.height = GetI16(at + 2);
    h.counter = GetU32(at + 4);
    const char* text = reinterpret_cast<const char*>(at + 8);
    // strnlen keeps the read inside the field even when its last byte is not zero.
    h.timeText.assign(text, strnlen(text, kSlotTimeTextBytes));
    return h;
}

IpcResult<FrameSlotWriter> FrameSlotWriter::create(std::string_view name, int width, int height) {
    // The header stores sizes in 16 bits; a larger picture could never be read back.
    if (width < 0 || height < 0 || width > 32767 || height > 32767)
        return IpcResult<FrameSlotWriter>::failure(
            IpcError::TooSmall, std::string("slot ").append(name).append(" cannot hold a picture of ") +
                                    std::to_string(width) + "x" + std::to_string(height));
    // The block's size is fixed here; every later publish must fit in it.
    auto block = SharedBlock::create(name, SlotBytes(width, height));
    if (!block) return IpcResult<FrameSlotWriter>::failure(block.code(), block.message());
    auto view = block->map(SlotBytes(width, height));
    if (!view) return IpcResult<FrameSlotWriter>::failure(view.code(), view.message());
    return FrameSlotWriter(std::move(*block), std::move(*view));
}

bool FrameSlotWriter::publish(int width, int height, const unsigned char* pixels, std::size_t stride,
                              std::string_view timeText) {
    // A picture larger than the block made at create is refused with nothing written; a smaller
    // one fits, and its header tells readers its own size.
    if (width < 0 || height < 0 || SlotBytes(width, height) > view_.size()) return false;
    unsigned char* at = view_.data();
    // The header goes first: a reader that races the pixels still sees a fitting size.
    WriteSlotHeader(at, width, height, ++counter_, timeText);
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    unsigned char* out = at + kSlotHeaderBytes;
    // Packed rows go in one copy; otherwise each row of width × 3 bytes is taken at its stride,
    // dropping the padding: width 3 with stride 12 copies 9 bytes of every 12.
    if (stride == row) {
        std::memcpy(out, pixels, row * static_cast<std::size_t>(height));
    } else {
        for (int y = 0; y < height; ++y) std::memcpy(out + row * y, pixels + stride * y, row);
    }
    return true;
}

SlotRead FrameSlotReader::read(SlotPicture& into) {
    // The name is opened at every read: that is what tells a live writer from a dead
    // one and a slot made again from the one already mapped.
    auto file = OpenNamedFile(name_);
    // Dropping the mapping here makes the next read map whatever block then carries the name.
    if (!file) {
        view_ = BlockMapping();
        return SlotRead::Missing;
    }
    struct stat st {};
    // A file shorter than the header holds no readable picture.
    if (fstat(file->fd(), &st) != 0 || st.st_size < static_cast<off_t>(kSlotHeaderBytes)) {
        view_ = BlockMapping();
        return SlotRead::Empty;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // A block of the same size, device and inode is the one already mapped, so no mmap is needed
    // at this read.
    const bool same = view_.data() && view_.size() == size && device_ == static_cast<std::uint64_t>(st.st_dev) &&
                      inode_ == static_cast<std::uint64_t>(st.st_ino);
    if (!same) {
        view_ = BlockMapping();
        // The mapping stays valid after `file` closes its descriptor at the end of this read.
        void* data = mmap(nullptr, size, PROT_READ, MAP_SHARED, file->fd(), 0);
        if (data == MAP_FAILED) return SlotRead::Empty;
        view_ = BlockMapping(static_cast<unsigned char*>(data), size);
        device_ = static_cast<std::uint64_t>(st.st_dev);
        inode_ = static_cast<std::uint64_t>(st.st_ino);
    }

    const unsigned char* at = view_.data();
    SlotHeader header = ReadSlotHeader(at);
    if (header.width <= 0 || header.height <= 0) return SlotRead::Empty;
    // A header that claims more than the block holds is never trusted.
    const std::size_t need = SlotBytes(header.width, header.height);
    // A header claiming 640×480 in a block made for 320×240 gives Empty.
    if (need > size) return SlotRead::Empty;
    const std::size_t bytes = need - kSlotHeaderBytes;
    // The buffer is reallocated only when the picture size changes, so reads at a steady size
    // reuse it.
    if (into.pixels.size() != bytes) into.pixels.assign(bytes, 0);
    std::memcpy(into.pixels.data(), at + kSlotHeaderBytes, bytes);
    into.header = std::move(header);
    return SlotRead::Picture;
}

// A fresh reader each call, so the block is mapped and unmapped at every read.
SlotRead ReadFrameSlot(std::string_view name, SlotPicture& into) {
    return FrameSlotReader(std::string(name)).read(into);
}

}  // namespace quiltor::ipc

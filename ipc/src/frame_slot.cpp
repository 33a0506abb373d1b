#include "ipc/frame_slot.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quiltor::ipc {

namespace {

void PutU16(unsigned char* at, std::uint16_t v) {
    at[0] = static_cast<unsigned char>(v & 0xff);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void PutU32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

std::int16_t GetI16(const unsigned char* at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
}

std::uint32_t GetU32(const unsigned char* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return v;
}

// Faults the whole view in at once rather than page by page during the copy.
void Prefault(const BlockMapping& view) {
#ifdef MADV_POPULATE_READ
    madvise(view.data(), view.size(), MADV_POPULATE_READ);
#else
    (void)view;
#endif
}

}  // namespace

std::string CameraFrameSlotName(int camera) { return "CAM_RECORDER_FRAME_" + std::to_string(camera); }
std::string CameraTableSlotName(int camera) { return "CAM_RECORDER_TABLE_" + std::to_string(camera); }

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
    h.timeText.assign(text, strnlen(text, kSlotTimeTextBytes));
    return h;
}

IpcResult<FrameSlotWriter> FrameSlotWriter::create(std::string_view name, int width, int height) {
    // The header stores sizes in 16 bits; a larger picture could never be read back.
    if (width < 0 || height < 0 || width > 32767 || height > 32767)
        return IpcResult<FrameSlotWriter>::failure(
            IpcError::TooSmall, std::string("slot ").append(name).append(" cannot hold a picture of ") +
                                    std::to_string(width) + "x" + std::to_string(height));
    auto block = SharedBlock::create(name, SlotBytes(width, height));
    if (!block) return IpcResult<FrameSlotWriter>::failure(block.code(), block.message());
    auto view = block->map(SlotBytes(width, height));
    if (!view) return IpcResult<FrameSlotWriter>::failure(view.code(), view.message());
    return FrameSlotWriter(std::move(*block), std::move(*view));
}

bool FrameSlotWriter::publish(int width, int height, const unsigned char* pixels, std::size_t stride,
                              std::string_view timeText) {
    if (width < 0 || height < 0 || SlotBytes(width, height) > view_.size()) return false;
    unsigned char* at = view_.data();
    // The header goes first: a reader that races the pixels still sees a fitting size.
    WriteSlotHeader(at, width, height, ++counter_, timeText);
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    unsigned char* out = at + kSlotHeaderBytes;
    if (stride == row) {
        std::memcpy(out, pixels, row * static_cast<std::size_t>(height));
    } else {
        for (int y = 0; y < height; ++y) std::memcpy(out + row * y, pixels + stride * y, row);
    }
    return true;
}

SlotRead ReadFrameSlot(std::string_view name, SlotPicture& into) {
    auto block = SharedBlock::open(name);
    if (!block) return SlotRead::Missing;
    SlotHeader header;
    {
        auto head = block->map(kSlotHeaderBytes);
        if (!head) return SlotRead::Empty;
        header = ReadSlotHeader(head->data());
    }
    if (header.width <= 0 || header.height <= 0) return SlotRead::Empty;
    // Maps exactly what the header claims: a header that does not fit the block fails here.
    auto view = block->map(SlotBytes(header.width, header.height));
    if (!view) return SlotRead::Empty;
    Prefault(*view);
    const std::size_t bytes = view->size() - kSlotHeaderBytes;
    if (into.pixels.size() != bytes) into.pixels.assign(bytes, 0);
    std::memcpy(into.pixels.data(), view->data() + kSlotHeaderBytes, bytes);
    into.header = std::move(header);
    return SlotRead::Picture;
}

}  // namespace quiltor::ipc

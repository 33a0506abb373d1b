#pragma once
// Picture slots of the camera programs: a named shared block holding one picture
// behind a 28-byte header, overwritten in place, read by polling, with no lock.
//
// Layout (little-endian, no gaps): width int16 at 0, height int16 at 2, write
// counter uint32 at 4, time text of 20 bytes at 8 (zero bytes when there is none),
// then width * height * 3 bytes of blue-green-red pixels, rows without padding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/ipc_result.h"
#include "ipc/shared_block.h"

namespace quiltor::ipc {

inline constexpr std::size_t kSlotHeaderBytes = 28;
inline constexpr std::size_t kSlotTimeTextBytes = 20;

// "CAM_RECORDER_FRAME_%d", "CAM_RECORDER_TABLE_%d" and "CAM_RECORDER_FRAME_ALL".
std::string CameraFrameSlotName(int camera);
std::string CameraTableSlotName(int camera);
inline constexpr std::string_view kWallSlotName = "CAM_RECORDER_FRAME_ALL";

// Header plus pixels of a width x height picture; 0 for a negative size.
std::size_t SlotBytes(int width, int height);

struct SlotHeader {
    int width = 0;
    int height = 0;
    std::uint32_t counter = 0;
    std::string timeText;  // empty when the slot carries zeros
};

// The header codec, on plain bytes (at least kSlotHeaderBytes of them).
void WriteSlotHeader(unsigned char* at, int width, int height, std::uint32_t counter,
                     std::string_view timeText);
SlotHeader ReadSlotHeader(const unsigned char* at);

// The one writer of a slot. Creates the block at start-up and keeps it, and its one
// view, until destroyed: the slot lives exactly as long as its writer.
class FrameSlotWriter {
public:
    static IpcResult<FrameSlotWriter> create(std::string_view name, int width, int height);

    // Writes the header (counter + 1), then `height` rows of width * 3 bytes taken
    // `stride` bytes apart. A picture that does not fit the capacity is not published
    // and returns false; the counter advances only for published pictures.
    bool publish(int width, int height, const unsigned char* pixels, std::size_t stride,
                 std::string_view timeText);

    std::size_t capacity() const { return view_.size(); }
    std::uint32_t counter() const { return counter_; }

private:
    FrameSlotWriter(SharedBlock block, BlockMapping view)
        : block_(std::move(block)), view_(std::move(view)) {}
    SharedBlock block_;
    BlockMapping view_;
    std::uint32_t counter_ = 0;
};

enum class SlotRead {
    Missing,  // no live writer holds the slot
    Empty,    // the slot exists but holds no picture, or its header does not fit it
    Picture,  // `pixels` holds the picture
};

// A reader's own copy of a slot's picture; `pixels` is reallocated only when the
// picture's size changes.
struct SlotPicture {
    SlotHeader header;
    std::vector<unsigned char> pixels;  // height rows of width * 3 bytes
};

// A reader of one slot. It keeps its view of the block between reads, but at every
// read it still opens the name, checks that a live writer holds it and that the file
// is the one it has mapped (device, inode, size); otherwise the view is dropped (and
// remapped when a new writer has made the slot again). A header that does not fit the
// block is never trusted: the read gives Empty.
class FrameSlotReader {
public:
    explicit FrameSlotReader(std::string name) : name_(std::move(name)) {}

    SlotRead read(SlotPicture& into);

    const std::string& name() const { return name_; }

private:
    std::string name_;
    BlockMapping view_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

// One read that keeps nothing: a reader made for it and dropped after.
SlotRead ReadFrameSlot(std::string_view name, SlotPicture& into);

}  // namespace quiltor::ipc

// Camera picture slots as a reader finds them: any bytes at all in a live slot.
// The header codec reads back what it wrote, and a read never goes past the block.

#include <algorithm>
#include <cstring>

#include "fuzz_support.h"
#include "ipc/frame_slot.h"
#include "ipc/shared_block.h"

using namespace quiltor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The header round trip runs only when the input holds a whole header.
    if (size >= ipc::kSlotHeaderBytes) {
        const ipc::SlotHeader header = ipc::ReadSlotHeader(data);
        FUZZ_CHECK(header.timeText.size() < ipc::kSlotTimeTextBytes + 1);
        unsigned char again[ipc::kSlotHeaderBytes];
        // Width, height and counter must survive a write and a second read, but the time text may
        // be cut to fit its field, so only a prefix is required.
        ipc::WriteSlotHeader(again, header.width, header.height, header.counter, header.timeText);
        const ipc::SlotHeader reread = ipc::ReadSlotHeader(again);
        FUZZ_CHECK(reread.width == header.width && reread.height == header.height &&
                   reread.counter == header.counter);
        FUZZ_CHECK(header.timeText.starts_with(reread.timeText));
    }

    fuzz::PrivateFolder();
    constexpr std::string_view kName = "CAM_RECORDER_FRAME_0";
    // The block is kept at least one byte long, even for an empty input.
    auto block = ipc::SharedBlock::create(kName, std::max<std::size_t>(size, 1));
    FUZZ_CHECK(static_cast<bool>(block));
    {
        auto view = block->map(std::max<std::size_t>(size, 1));
        FUZZ_CHECK(static_cast<bool>(view));
        if (size > 0) std::memcpy(view->data(), data, size);
    }
    ipc::SlotPicture picture;
    // A picture is only accepted when its header fits the block. For example, a 2x1 picture needs
    // 28 + 2*1*3 = 34 bytes. Its pixels must then be exactly the input bytes after the header.
    if (ipc::ReadFrameSlot(kName, picture) == ipc::SlotRead::Picture) {
        const ipc::SlotHeader& header = picture.header;
        FUZZ_CHECK(header.width > 0 && header.height > 0);
        FUZZ_CHECK(ipc::SlotBytes(header.width, header.height) <= std::max<std::size_t>(size, 1));
        FUZZ_CHECK(picture.pixels.size() == ipc::SlotBytes(header.width, header.height) - ipc::kSlotHeaderBytes);
        FUZZ_CHECK(std::equal(picture.pixels.begin(), picture.pixels.end(), data + ipc::kSlotHeaderBytes));
    }
    return 0;
}

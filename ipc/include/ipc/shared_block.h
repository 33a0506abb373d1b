#pragma once
// A named shared-memory block: the file NAME in the namespace folder, mapped shared.
// Its creator holds an exclusive flock on it for life; a block whose lock is free was
// left by a process that died and counts as absent.

#include <cstddef>
#include <string>
#include <string_view>

#include "ipc/ipc_result.h"
#include "ipc/named_file_handle.h"

namespace quiltor::ipc {

// A view of the first bytes of a block; unmapped when destroyed.
class BlockMapping {
public:
    BlockMapping() = default;
    BlockMapping(unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    ~BlockMapping();
    BlockMapping(BlockMapping&& other) noexcept;
    BlockMapping& operator=(BlockMapping&& other) noexcept;
    BlockMapping(const BlockMapping&) = delete;
    BlockMapping& operator=(const BlockMapping&) = delete;

    unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

class SharedBlock {
public:
    // Creates the block filled with zeros, taking over a dead leftover of the name.
    // Fails with Taken when a live process holds the name.
    static IpcResult<SharedBlock> create(std::string_view name, std::size_t size);
    // Opens a live block by name; a leftover of a dead process gives Absent.
    static IpcResult<SharedBlock> open(std::string_view name);

    // Maps the first `bytes` bytes; fails with TooSmall when the block is smaller,
    // so a short block never faults on access.
    IpcResult<BlockMapping> map(std::size_t bytes) const;

    // The block's size now, as the file system reports it.
    std::size_t size() const;
    const std::string& name() const { return file_.name(); }

private:
    explicit SharedBlock(NamedFileHandle file) : file_(std::move(file)) {}
    NamedFileHandle file_;
};

}  // namespace quiltor::ipc

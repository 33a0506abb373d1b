/*
 * Wraps named shared-memory files on POSIX. A SharedBlock holds a file made by CreateNamedFile or
 * opened by OpenNamedFile, and map returns a BlockMapping of the file's first bytes. The mapping
 * unmaps itself when it is destroyed or assigned over. A moved-from mapping holds null and size 0
 * and so unmaps nothing.
 */
#include "ipc/shared_block.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "named_file.h"

namespace quiltor::ipc {

BlockMapping::~BlockMapping() {
    if (data_) munmap(data_, size_);
}

BlockMapping::BlockMapping(BlockMapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

BlockMapping& BlockMapping::operator=(BlockMapping&& other) noexcept {
    if (this != &other) {
        // The mapping held until now is released before the other's is taken over.
        if (data_) munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

IpcResult<SharedBlock> SharedBlock::create(std::string_view name, std::size_t size) {
    // A block of zero bytes is refused before any file is made.
    if (size == 0)
        return IpcResult<SharedBlock>::failure(IpcError::BadName, std::string("block ").append(name).append(" of 0 bytes"));
    auto file = CreateNamedFile(name, size);
    if (!file) return IpcResult<SharedBlock>::failure(file.code(), file.message());
    return SharedBlock(std::move(*file));
}

IpcResult<SharedBlock> SharedBlock::open(std::string_view name) {
    auto file = OpenNamedFile(name);
    if (!file) return IpcResult<SharedBlock>::failure(file.code(), file.message());
    return SharedBlock(std::move(*file));
}

std::size_t SharedBlock::size() const {
    struct stat st {};
    // The size is read from the file on each call. A failed fstat gives 0, and every map then
    // fails with TooSmall.
    if (fstat(file_.fd(), &st) != 0 || st.st_size < 0) return 0;
    return static_cast<std::size_t>(st.st_size);
}

IpcResult<BlockMapping> SharedBlock::map(std::size_t bytes) const {
    // The size comes from whoever made the block; checked so a short one cannot fault.
    const std::size_t have = size();
    if (bytes == 0 || bytes > have)
        return IpcResult<BlockMapping>::failure(
            IpcError::TooSmall, std::string("block ").append(name()).append(" holds ") + std::to_string(have) + " bytes, " +
                                    std::to_string(bytes) + " asked for");
    // The file is mapped shared from offset 0, so writes through the mapping reach every process
    // that maps the same block.
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file_.fd(), 0);
    if (data == MAP_FAILED)
        return IpcResult<BlockMapping>::failure(IpcError::SystemError,
                                                std::string("cannot map block ").append(name()).append(": ") + std::strerror(errno));
    return BlockMapping(static_cast<unsigned char*>(data), bytes);
}

}  // namespace quiltor::ipc

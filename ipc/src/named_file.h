#pragma once
// Creation and opening of the files behind named blocks and markers.

#include <cstddef>
#include <string_view>

#include "ipc/ipc_result.h"
#include "ipc/named_file_handle.h"

namespace quiltor::ipc {

// Creates the file NAME of `size` zero bytes, locked, taking over a dead leftover.
IpcResult<NamedFileHandle> CreateNamedFile(std::string_view name, std::size_t size);
// Opens the file NAME when a live creator holds it.
IpcResult<NamedFileHandle> OpenNamedFile(std::string_view name);

}  // namespace quiltor::ipc

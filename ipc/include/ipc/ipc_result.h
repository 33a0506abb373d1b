#pragma once
// What the ipc classes return instead of throwing: the project's result type.

#include "common/result.h"

namespace quiltor::ipc {

using IpcError = quiltor::ErrorCode;

template <typename T>
using IpcResult = quiltor::Result<T>;

}  // namespace quiltor::ipc

/*
 * Holds a single-instance marker as a zero-byte named file locked by its creator; isHeld tells
 * whether a live creator holds the name.
 */
#include "ipc/instance_marker.h"

#include "named_file.h"

namespace quiltor::ipc {

IpcResult<InstanceMarker> InstanceMarker::create(std::string_view name) {
    auto file = CreateNamedFile(name, 0);
    if (!file) return IpcResult<InstanceMarker>::failure(file.code(), file.message());
    return InstanceMarker(std::move(*file));
}

bool InstanceMarker::isHeld(std::string_view name) { return static_cast<bool>(OpenNamedFile(name)); }

}  // namespace quiltor::ipc

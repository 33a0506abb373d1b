#pragma once
// A named mutex used only as a single-instance marker: the file NAME in the namespace
// folder, locked by its creator for as long as the creator lives.

#include <string_view>

#include "ipc/ipc_result.h"
#include "ipc/named_file_handle.h"

namespace quiltor::ipc {

class InstanceMarker {
public:
    // Takes the name; Taken when a live process already holds it.
    static IpcResult<InstanceMarker> create(std::string_view name);
    // True when a live process holds the marker (opening it by name succeeds).
    static bool isHeld(std::string_view name);

    const std::string& name() const { return file_.name(); }

private:
    explicit InstanceMarker(NamedFileHandle file) : file_(std::move(file)) {}
    NamedFileHandle file_;
};

}  // namespace quiltor::ipc

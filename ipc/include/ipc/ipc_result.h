#pragma once
// What the ipc classes return instead of throwing: a value, or the reason there is none.

#include <optional>
#include <string>
#include <utility>

namespace quiltor::ipc {

enum class IpcError {
    None,
    Absent,       // no live object of that name (missing, or left by a process that died)
    Taken,        // a live process already holds the name
    Refused,      // the namespace folder or the object is unsafe to use
    TooSmall,     // the block holds fewer bytes than asked for
    BadName,      // not usable as a file name in the namespace folder
    SystemError,  // the system call failed for another reason
};

template <typename T>
class IpcResult {
public:
    IpcResult(T value) : value_(std::move(value)) {}
    static IpcResult failure(IpcError code, std::string message) {
        IpcResult r;
        r.code_ = code;
        r.message_ = std::move(message);
        return r;
    }

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

    IpcError code() const { return code_; }
    // What failed and with what, for a message to the user.
    const std::string& message() const { return message_; }

private:
    IpcResult() = default;
    std::optional<T> value_;
    IpcError code_ = IpcError::None;
    std::string message_;
};

}  // namespace quiltor::ipc

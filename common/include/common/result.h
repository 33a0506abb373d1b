#pragma once
// What the project's fallible calls return instead of throwing: a value, or the reason
// there is none (a code to act on and a message for the user).

#include <optional>
#include <string>
#include <utility>

namespace quiltor {

enum class ErrorCode {
    None,
    Absent,       // no such file or object (missing, or left by a process that died)
    Taken,        // a live process already holds the name
    Refused,      // the folder or file is unsafe to use, or is not what was asked for
    TooSmall,     // the block holds fewer bytes than asked for
    BadName,      // not usable as a file name
    SystemError,  // the system call failed for another reason
};

template <typename T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result failure(ErrorCode code, std::string message) {
        Result r;
        r.code_ = code;
        r.message_ = std::move(message);
        return r;
    }

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

    ErrorCode code() const { return code_; }
    // What failed and with what, for a message to the user.
    const std::string& message() const { return message_; }

private:
    Result() = default;
    std::optional<T> value_;
    ErrorCode code_ = ErrorCode::None;
    std::string message_;
};

// Success that carries no value: a default-made result.
template <>
class Result<void> {
public:
    Result() = default;
    static Result failure(ErrorCode code, std::string message) {
        Result r;
        r.code_ = code;
        r.message_ = std::move(message);
        return r;
    }
    // Any failed result passes on as a failure of this kind.
    template <typename U>
    static Result failureOf(const Result<U>& other) {
        return failure(other.code(), other.message());
    }

    explicit operator bool() const { return code_ == ErrorCode::None; }
    ErrorCode code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    ErrorCode code_ = ErrorCode::None;
    std::string message_;
};

}  // namespace quiltor

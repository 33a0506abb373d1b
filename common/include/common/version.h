#pragma once
// The version every program reports ("--version", the about box).

namespace quiltor {

inline constexpr const char* kQuiltorVersion = "3.0";

}  // namespace quiltor

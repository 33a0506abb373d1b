#pragma once
// The one stopwatch of the bench programs.

#include <chrono>

namespace quiltor::bench {

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace quiltor::bench

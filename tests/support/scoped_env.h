#pragma once
// An environment variable changed for one scope: the value it had (or its absence)
// comes back at the end, so later tests in the same process see the usual one.

#include <cstdlib>
#include <optional>
#include <string>

namespace quiltor::testing {

class ScopedEnv {
public:
    // `value` nullptr unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { saved_ ? setenv(name_.c_str(), saved_->c_str(), 1) : unsetenv(name_.c_str()); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace quiltor::testing

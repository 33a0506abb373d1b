#pragma once
// Starting a companion program and leaving it alone: it is not waited for or watched
// and frees its own resources.

#include <string>
#include <vector>

namespace quiltor::desktop {

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // False when the program could not be started. With a `logFile`, its standard output
    // and error are appended there (created 0600 when missing).
    virtual bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& logFile = {}) = 0;
};

// Starts the program in a session of its own with empty standard input; the child is
// reaped at once, so no zombie stays behind, and the program's first parent is the one
// that adopts it.
class DetachedProcessStarter final : public ProcessStarter {
public:
    bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& logFile = {}) override;
};

}  // namespace quiltor::desktop

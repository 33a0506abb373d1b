#pragma once
// How a step lets time pass without stopping its thread's other work. The window
// turns its event loop while it waits, so it keeps painting and taking input; a
// thread with no event loop simply sleeps.

#include <chrono>
#include <functional>
#include <future>
#include <utility>

namespace quiltor::desktop {

class Waiter {
public:
    virtual ~Waiter() = default;
    // Returns after about `duration`; may run other work of the thread meanwhile.
    virtual void Wait(std::chrono::milliseconds duration) = 0;
};

// For threads without an event loop, and for tests.
class SleepingWaiter final : public Waiter {
public:
    void Wait(std::chrono::milliseconds duration) override;
};

// Runs a blocking exchange on a helper thread and waits for it through `waiter`, so
// the calling thread goes on with its other work until the exchange ends.
template <typename Blocking>
auto RunBeside(Waiter& waiter, Blocking&& blocking) {
    auto done = std::async(std::launch::async, std::forward<Blocking>(blocking));
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        waiter.Wait(std::chrono::milliseconds(2));
    return done.get();
}

}  // namespace quiltor::desktop

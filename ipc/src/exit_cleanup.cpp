/*
 * Keeps a table of up to 32 paths that a handler for SIGINT, SIGTERM and SIGHUP unlinks before
 * handing the signal on. The first RegisterExitRemoval installs the handlers once, saving the
 * dispositions it finds, then claims a free slot under g_tableLock; UnregisterExitRemoval frees
 * it. The handler reads the table without the lock, relying on the release store of `used` that
 * follows the path copy.
 */
#include "exit_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace quiltor::ipc {

namespace {

constexpr int kSlots = 32;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Read by the signal handler: the path is written before `used` is set.
struct Entry {
    std::atomic<bool> used{false};
    char path[PATH_MAX] = {};
};

Entry g_entries[kSlots];
// The dispositions found at install, in kSignals order; the handler passes the signal on to them.
struct sigaction g_previous[3];
std::once_flag g_installed;
std::mutex g_tableLock;

int SignalIndex(int sig) {
    for (int i = 0; i < 3; ++i)
        if (kSignals[i] == sig) return i;
    return -1;
}

void OnTerminatingSignal(int sig, siginfo_t* info, void* context) {
    for (Entry& e : g_entries)
        if (e.used.load(std::memory_order_acquire)) unlink(e.path);
    const int i = SignalIndex(sig);
    const struct sigaction& before = g_previous[i];
    // A previous SA_SIGINFO handler gets all three arguments; a previous plain handler gets only
    // the signal number.
    if (before.sa_flags & SA_SIGINFO) {
        if (before.sa_sigaction) before.sa_sigaction(sig, info, context);
        return;
    }
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
        return;
    }
    // End the way the signal would have ended us, so the parent sees the real cause.
    signal(sig, SIG_DFL);
    raise(sig);
}

void InstallHandlers() {
    for (int i = 0; i < 3; ++i) {
        struct sigaction current {};
        sigaction(kSignals[i], nullptr, &current);
        g_previous[i] = current;
        // A signal the process ignores (nohup) stays ignored.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        struct sigaction ours {};
        ours.sa_sigaction = OnTerminatingSignal;
        // SA_RESTART lets system calls interrupted by a signal whose previous handler returns
        // carry on instead of failing with EINTR.
        ours.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&ours.sa_mask);
        sigaction(kSignals[i], &ours, nullptr);
    }
}

}  // namespace

int RegisterExitRemoval(const std::string& path) {
    // A path of PATH_MAX bytes or more would not fit in `path` with its terminator, so it is
    // refused with -1.
    if (path.size() >= PATH_MAX) return -1;
    std::call_once(g_installed, InstallHandlers);
    std::lock_guard lock(g_tableLock);
    for (int i = 0; i < kSlots; ++i) {
        Entry& e = g_entries[i];
        // Relaxed is enough here: slots are claimed and freed only under g_tableLock.
        if (e.used.load(std::memory_order_relaxed)) continue;
        std::memcpy(e.path, path.c_str(), path.size() + 1);
        e.used.store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

void UnregisterExitRemoval(int slot) {
    // An out-of-range slot, such as the -1 of a full table, is ignored, so a handle can pass its
    // slot back unchecked.
    if (slot < 0 || slot >= kSlots) return;
    std::lock_guard lock(g_tableLock);
    g_entries[slot].used.store(false, std::memory_order_release);
}

}  // namespace quiltor::ipc

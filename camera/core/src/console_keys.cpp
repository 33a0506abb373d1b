/*
 * Turns console input and stop signals into key codes for the programs' loops. The constructor
 * installs a handler for SIGINT, SIGTERM and SIGHUP that only sets a flag. It also switches a
 * terminal to byte-at-a-time input without echo, and the destructor restores the saved settings.
 * poll answers a pending signal as Escape first, then a byte already waiting, and then waits the
 * given time, either in the window toolkit's key wait or on standard input.
 */
#include "camera/console_keys.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <opencv2/highgui.hpp>

namespace quiltor::camera {

namespace {

// Set from the signal handler and read by poll; a single atomic store is all the handler does.
std::atomic<bool> g_stopSignal{false};

void OnStopSignal(int) { g_stopSignal.store(true); }

}  // namespace

ConsoleKeys::ConsoleKeys() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets interrupted calls resume; the loops end by seeing the flag, not by a failed
    // call.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // A reader of standard output that goes away must not end us before the archive is finished.
    ::signal(SIGPIPE, SIG_IGN);

    terminal_ = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0;
    if (terminal_) {
        struct termios raw = saved_;
        raw.c_lflag &= ~(ICANON | ECHO);
        // With VMIN 1 and VTIME 0, a read returns as soon as one byte is there instead of waiting
        // for a whole line.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
}

ConsoleKeys::~ConsoleKeys() {
    if (terminal_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

std::optional<int> ConsoleKeys::readByte(int timeoutMs) {
    if (inputClosed_) return std::nullopt;
    struct pollfd p {STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    if (!(p.revents & (POLLIN | POLLHUP))) {
        inputClosed_ = true;  // POLLNVAL or POLLERR: no usable input
        return std::nullopt;
    }
    unsigned char byte = 0;
    if (read(STDIN_FILENO, &byte, 1) != 1) {
        inputClosed_ = true;  // end of a pipe or of /dev/null: stop asking
        return std::nullopt;
    }
    // In raw terminal mode Enter arrives as a newline and becomes kEnter; from a pipe a newline
    // stays a plain byte.
    return terminal_ && byte == '\n' ? kEnter : byte;
}

std::optional<int> ConsoleKeys::takeWaiting() { return readByte(0); }

int ConsoleKeys::poll(int ms, bool windowsShown) {
    if (g_stopSignal.load()) return kEscape;
    if (auto key = takeWaiting()) return *key & 255;
    if (windowsShown) {
        // While windows are shown, keys pressed in them arrive only through waitKey, which also
        // lets the windows redraw.
        const int key = cv::waitKey(ms);
        if (g_stopSignal.load()) return kEscape;
        return key < 0 ? -1 : key & 255;
    }
    if (inputClosed_) {
        // Once input is gone the wait is still kept, so the caller's loop does not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else if (auto key = readByte(ms)) {
        return *key & 255;
    }
    return g_stopSignal.load() ? kEscape : -1;
}

}  // namespace quiltor::camera

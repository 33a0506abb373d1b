/*
 * Turns SIGTERM, SIGINT and SIGHUP into a window close on the Qt event loop through a pipe. The
 * signal handler only writes one byte to the pipe. A socket notifier on the read end drains the
 * pipe and closes the latest target window, and remembers whether any close was accepted.
 */
#include "mainwindow/close_on_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

namespace quiltor::desktop {
namespace {

int g_pipe[2] = {-1, -1};
bool g_closed = false;

void OnSignal(int) {
    const char byte = 1;
    // The write end does not block, so a full pipe drops the byte rather than stopping the
    // handler. A byte already waiting still wakes the notifier.
    [[maybe_unused]] const ssize_t ignored = write(g_pipe[1], &byte, 1);
}

}  // namespace

void CloseOnTerminationSignals(QWidget* window) {
    // A later call only replaces the target. The guarded pointer turns null once the window is
    // destroyed.
    static QPointer<QWidget> target;
    target = window;
    // Once the pipe exists, the notifier and the handlers are not set up again.
    if (g_pipe[0] >= 0) return;
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        // Draining every byte means several signals that come together close the window only once.
        while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        // Once a close succeeds, the flag stays true.
        if (target) g_closed = target->close() || g_closed;
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal are restarted.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool ClosedByTerminationSignal() { return g_closed; }

}  // namespace quiltor::desktop

#pragma once
// SIGTERM, SIGINT and SIGHUP close the given window the ordinary way, so a session
// that logs out runs the same close steps as the close box.

class QWidget;

namespace quiltor::desktop {

// Installs the handlers once per process; the window is closed on the Qt event loop
// (the handler itself only writes one byte to a pipe).
void CloseOnTerminationSignals(QWidget* window);

// Whether a signal has closed the window. A wait that turns the event loop before the
// application's own loop runs (a file probed at start) may take the signal; the caller
// then ends instead of showing the window and running a loop nothing would end.
bool ClosedByTerminationSignal();

}  // namespace quiltor::desktop

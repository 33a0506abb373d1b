#pragma once
// Programs the desktop program waits for (ffmpeg's cuts) end with it: a program that
// dies, even by SIGKILL, leaves no child writing into a file nobody will finish.

class QProcess;

namespace quiltor::desktop {

// Before `process` starts: the child gets SIGKILL when this process ends. The signal
// follows the thread that starts the child, so start it from the window's thread.
void EndWithParent(QProcess& process);

}  // namespace quiltor::desktop

#include "shared/child_process.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <QProcess>
#include <csignal>

namespace quiltor::desktop {

void EndWithParent(QProcess& process) {
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died between fork and prctl: then nobody would send it.
        if (::getppid() != parent) ::_exit(127);
    });
}

}  // namespace quiltor::desktop

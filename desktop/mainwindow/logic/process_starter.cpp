#include "mainwindow/logic/process_starter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace quiltor::desktop {

bool DetachedProcessStarter::StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                                           const std::string& logFile) {
    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are allowed in a threaded program.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int report[2];  // the grandchild writes errno here when exec fails
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t middle = fork();
    if (middle < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (middle == 0) {
        setsid();
        const pid_t self = getpid();
        const pid_t child = fork();
        if (child != 0) _exit(child < 0 ? 1 : 0);
        // The program starts once this middle process is gone: on a busy machine it could
        // otherwise take the middle for its parent, as PixelPump takes its client, and
        // see it end.
        while (getppid() == self) poll(nullptr, 0, 1);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) {
            dup2(null, 0);
            if (null != 0) close(null);
        }
        if (!logFile.empty()) {
            const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
                if (log > 2) close(log);
            }
        }
        execv(argv[0], argv.data());
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

}  // namespace quiltor::desktop

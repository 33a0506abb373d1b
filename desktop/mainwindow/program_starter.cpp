/*
 * Starts a program detached through QProcess. Its input comes from the null device, and when a log
 * file is named, both its output streams are appended to that file.
 */
#include "mainwindow/program_starter.h"

#include <QProcess>

namespace quiltor::desktop {

bool DetachedProgramStarter::StartDetached(const QString& program, const QStringList& arguments,
                                           const QString& logFile) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!logFile.isEmpty()) {
        process.setStandardOutputFile(logFile, QIODevice::Append);
        process.setStandardErrorFile(logFile, QIODevice::Append);
    }
    // The local QProcess only carries the settings; the detached child does not end when it goes
    // away.
    return process.startDetached();
}

}  // namespace quiltor::desktop

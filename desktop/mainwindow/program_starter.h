#pragma once
// How the desktop program starts the programs it does not wait for: directly, with an
// argument list (never through a shell), detached, so they outlive it. Tests put a
// recorder in its place.

#include <QString>
#include <QStringList>

namespace quiltor::desktop {

class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    // Starts `program` with `arguments`; its output is appended to `logFile` when one is
    // named. False when it could not be started.
    virtual bool StartDetached(const QString& program, const QStringList& arguments,
                               const QString& logFile = QString()) = 0;
};

class DetachedProgramStarter final : public ProgramStarter {
public:
    bool StartDetached(const QString& program, const QStringList& arguments, const QString& logFile) override;
};

}  // namespace quiltor::desktop

/*
 * Lets waits, queued steps and messages work from any thread. A wait on the application's thread
 * runs a nested event loop, and on any other thread it sleeps. Steps and messages from other
 * threads are queued to the thread of the window or of the application.
 */
#include "mainwindow/event_loop_waits.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace quiltor::desktop {

namespace {

bool OnApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object, no thread counts as the application's thread.
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

void EventLoopWaiter::Wait(std::chrono::milliseconds duration) {
    if (!OnApplicationThread()) {
        // Away from the application's thread, the wait blocks without turning any event loop.
        QThread::msleep(static_cast<unsigned long>(duration.count()));
        return;
    }
    QEventLoop loop;
    // The timer is owned by the loop, so it ends that loop. With Held, user input events are kept
    // back until the wait is over.
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(input_ == UserInput::Held ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
}

ReadAreaImages::PostToWindow PostToThreadOf(QObject* context) {
    // The guarded pointer lets a step posted after the context is destroyed be dropped instead of
    // run.
    QPointer<QObject> target(context);
    return [target](ReadAreaImages::Step step) {
        // A queued call runs the step on the context's thread, on a later turn of that thread's
        // event loop.
        if (target) QMetaObject::invokeMethod(target.data(), std::move(step), Qt::QueuedConnection);
    };
}

DialogMessageSink::DialogMessageSink(UserDialogs& dialogs, QWidget* parent, QString caption)
    : dialogs_(dialogs), parent_(parent), caption_(std::move(caption)) {}

void DialogMessageSink::ShowMessage(const std::string& text) {
    const QString message = QString::fromStdString(text);
    if (OnApplicationThread()) {
        dialogs_.ShowMessage(parent_, caption_, message);
        return;
    }
    // When the parent is gone or was never given, the message is queued on the application object
    // instead.
    QObject* context = parent_ ? static_cast<QObject*>(parent_.data()) : QCoreApplication::instance();
    // Copies, not `this`: the call may run after this sink is gone.
    QMetaObject::invokeMethod(
        context,
        [&dialogs = dialogs_, parent = parent_, caption = caption_, message] {
            dialogs.ShowMessage(parent, caption, message);
        },
        Qt::QueuedConnection);
}

}  // namespace quiltor::desktop

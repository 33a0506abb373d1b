#pragma once
// The window's side of the waits and messages of its links: waiting turns the event
// loop, so the window keeps painting and taking input; steps and messages from the
// thumbnail reader's thread are handed to the window's thread.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "mainwindow/logic/message_sink.h"
#include "mainwindow/logic/read_area_images.h"
#include "mainwindow/logic/waiter.h"
#include "mainwindow/user_dialogs.h"

namespace quiltor::desktop {

// On the application's thread: runs a nested event loop for the duration (with the
// user's input held back until after the wait, when asked). On any other thread: sleeps.
class EventLoopWaiter final : public Waiter {
public:
    enum class UserInput { Taken, Held };
    explicit EventLoopWaiter(UserInput input = UserInput::Taken) : input_(input) {}
    void Wait(std::chrono::milliseconds duration) override;

private:
    UserInput input_;
};

// Queues steps on the thread of `context` (the window); a step whose context has gone
// is dropped.
ReadAreaImages::PostToWindow PostToThreadOf(QObject* context);

// Messages in a box captioned `caption` through UserDialogs, shown on the window's
// thread whichever thread reports them.
class DialogMessageSink final : public MessageSink {
public:
    DialogMessageSink(UserDialogs& dialogs, QWidget* parent, QString caption);
    void ShowMessage(const std::string& text) override;

private:
    UserDialogs& dialogs_;
    QPointer<QWidget> parent_;
    QString caption_;
};

}  // namespace quiltor::desktop

#pragma once
// The desktop's dialogs answered from queues, with what they were asked kept: a test
// queues the user's answers before a command and reads the questions after it. An
// empty queue answers as a cancelled dialog would (and "No" to a question).

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <deque>
#include <optional>

#include "mainwindow/user_dialogs.h"

namespace quiltor::testing {

class ScriptedDialogs : public desktop::UserDialogs {
public:
    struct Save {
        QString name;
        int filter = 0;  // the position of the chosen filter entry, from 0
    };

    // The answers, taken from the front.
    std::deque<QStringList> openFiles;
    std::deque<QString> openFile;
    std::deque<std::optional<QColor>> colors;
    std::deque<Save> saves;
    std::deque<QString> folders;
    std::deque<bool> answers;

    // What was asked, in order.
    QStringList messages;  // the texts of the message boxes
    QStringList messageCaptions;
    QList<QThread*> messageThreads;  // the thread each message box was shown on
    QStringList openFileRequests;    // "caption: filter"
    QList<QColor> colorStarts;       // the colour each colour dialog started on
    QStringList saveRequests;        // "caption: filters"
    QStringList folderRequests;      // "caption: start"
    QStringList questions;           // "caption: text"

    QStringList OpenFiles(QWidget*, const QString&) override { return Take(openFiles, QStringList()); }
    QString OpenFile(QWidget*, const QString& caption, const QString& filter) override {
        openFileRequests << caption + ": " + filter;
        return Take(openFile, QString());
    }
    std::optional<QColor> PickColor(QWidget*, const QColor& initial) override {
        colorStarts << initial;
        return Take(colors, std::optional<QColor>());
    }
    void ShowMessage(QWidget*, const QString& caption, const QString& text) override {
        messages << text;
        messageCaptions << caption;
        messageThreads << QThread::currentThread();
    }
    QString SaveFile(QWidget*, const QString& caption, const QString& filters, int* chosenFilter) override {
        saveRequests << caption + ": " + filters;
        const Save save = Take(saves, Save());
        if (chosenFilter && !save.name.isEmpty()) *chosenFilter = save.filter;
        return save.name;
    }
    QString ChooseFolder(QWidget*, const QString& caption, const QString& start) override {
        folderRequests << caption + ": " + start;
        return Take(folders, QString());
    }
    bool Ask(QWidget*, const QString& caption, const QString& text) override {
        questions << caption + ": " + text;
        return Take(answers, false);
    }

private:
    template <typename T>
    static T Take(std::deque<T>& queue, T cancelled) {
        if (queue.empty()) return cancelled;
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};

}  // namespace quiltor::testing

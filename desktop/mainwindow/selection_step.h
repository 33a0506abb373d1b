#pragma once
// The selection step without its window: the current file becomes the list's current
// entry and MediaProbe is asked about it. A pass without an answer changes only the
// current file (and clears the codec word); the earlier information stays. MediaProbe
// is awaited beside the calling thread, so the window goes on while it waits.

#include <QString>
#include <functional>
#include <vector>

#include "mainwindow/file_list.h"
#include "mainwindow/logic/waiter.h"
#include "mainwindow/media_probe.h"

namespace quiltor::desktop {

class SelectionStep {
public:
    // Runs after each pass that MediaProbe answered.
    using Answered = std::function<void(const MediaInfo& media, const QString& file)>;
    // What waits for the step to be done (the play of a double click).
    using Then = std::function<void()>;

    // An empty answer file (no private temporary folder) asks MediaProbe nothing.
    SelectionStep(QString mediaProbeProgram, QString answerFile, ProbeTiming timing, Waiter& waiter,
                  Answered answered = {});

    // The step on the list's current entry, then `then`. A step asked for while one
    // waits does not nest: it is remembered, one more pass follows on the entry then
    // current (the same list), and its `then` runs after that pass, so the window ends
    // on the last choice as a blocked window would. True when the last pass was
    // answered; false also when the step was only remembered.
    bool Run(const FileList& files, Then then = {});

    const MediaInfo& Media() const { return media_; }
    bool FileInfoKnown() const { return fileInfoKnown_; }
    const QString& CurrentFile() const { return currentFile_; }
    bool Running() const { return running_; }

private:
    bool RunPass(const FileList& files);

    QString program_;
    QString answerFile_;
    ProbeTiming timing_;
    Waiter& waiter_;
    Answered answered_;
    MediaInfo media_;
    bool fileInfoKnown_ = false;
    QString currentFile_;
    bool running_ = false;
    std::vector<Then> remembered_;  // one entry per step asked for meanwhile
};

}  // namespace quiltor::desktop

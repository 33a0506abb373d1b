#pragma once
// The selection step without its window: the current file becomes the list's current
// entry and MediaProbe is asked about it. A step without an answer changes only the
// current file (and clears the codec word); the earlier information stays.

#include <QString>

#include "mainwindow/file_list.h"
#include "mainwindow/media_probe.h"

namespace quiltor::desktop {

class SelectionStep {
public:
    // An empty answer file (no private temporary folder) asks MediaProbe nothing.
    SelectionStep(QString mediaProbeProgram, QString answerFile, ProbeTiming timing);

    // True when MediaProbe answered: Media() then describes the current file.
    bool Run(const FileList& files);

    const MediaInfo& Media() const { return media_; }
    bool FileInfoKnown() const { return fileInfoKnown_; }
    const QString& CurrentFile() const { return currentFile_; }

private:
    QString program_;
    QString answerFile_;
    ProbeTiming timing_;
    MediaInfo media_;
    bool fileInfoKnown_ = false;
    QString currentFile_;
};

}  // namespace quiltor::desktop

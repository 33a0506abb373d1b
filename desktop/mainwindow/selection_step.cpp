#include "mainwindow/selection_step.h"

#include <utility>

namespace quiltor::desktop {

SelectionStep::SelectionStep(QString mediaProbeProgram, QString answerFile, ProbeTiming timing)
    : program_(std::move(mediaProbeProgram)), answerFile_(std::move(answerFile)), timing_(timing) {}

bool SelectionStep::Run(const FileList& files) {
    media_.codec.clear();
    if (files.Current() < 0) return false;
    currentFile_ = files.CurrentEntry();
    if (answerFile_.isEmpty()) return false;  // no private folder to take the answer
    const auto answer = RunMediaProbe(program_, currentFile_, answerFile_, timing_);
    if (!answer) return false;
    media_ = *answer;
    fileInfoKnown_ = true;
    return true;
}

}  // namespace quiltor::desktop

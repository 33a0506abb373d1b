/*
 * Runs MediaProbe on the file list's current entry away from the calling thread and keeps its
 * answer. A step asked for while one is still waiting is queued and served by one more pass of the
 * same loop.
 */
#include "mainwindow/selection_step.h"

#include <utility>

namespace quiltor::desktop {

SelectionStep::SelectionStep(QString mediaProbeProgram, QString answerFile, ProbeTiming timing, Waiter& waiter,
                             Answered answered)
    : program_(std::move(mediaProbeProgram)),
      answerFile_(std::move(answerFile)),
      timing_(timing),
      waiter_(waiter),
      answered_(std::move(answered)) {}

bool SelectionStep::Run(const FileList& files, Then then) {
    // A call made while a pass waits only queues its then, and the outer loop runs it later, so
    // steps never nest.
    if (running_) {
        remembered_.push_back(std::move(then));
        return false;
    }
    running_ = true;
    std::vector<Then> serving;
    serving.push_back(std::move(then));
    bool answered = false;
    for (;;) {
        answered = RunPass(files);
        for (Then& next : serving)
            if (next) next();
        if (remembered_.empty()) break;
        // Everything remembered during a pass is served by one extra pass. Example: three requests
        // made meanwhile lead to one more pass, then three thens.
        serving = std::exchange(remembered_, {});
    }
    running_ = false;
    return answered;
}

bool SelectionStep::RunPass(const FileList& files) {
    media_.codec.clear();
    if (files.Current() < 0) return false;
    currentFile_ = files.CurrentEntry();
    if (answerFile_.isEmpty()) return false;  // no private folder to take the answer
    // Copies: the exchange runs on another thread while this one goes on.
    const auto answer =
        RunBeside(waiter_, [program = program_, video = currentFile_, answerFile = answerFile_, timing = timing_] {
            return RunMediaProbe(program, video, answerFile, timing);
        });
    if (!answer) return false;
    media_ = *answer;
    fileInfoKnown_ = true;
    if (answered_) answered_(media_, currentFile_);
    return true;
}

}  // namespace quiltor::desktop

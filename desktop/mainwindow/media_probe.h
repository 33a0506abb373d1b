#pragma once
// Asking MediaProbe about a video: its answer file, the scan of the ten words, and
// the texts of status panels 1 to 4.

#include <QDateTime>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quiltor::desktop {

inline constexpr const char* kProbeAnswerName = "MediaProbe.tmp";

struct MediaInfo {
    int width = 0;
    int height = 0;
    double fps = 0;
    std::int64_t frames = 0;
    QString codec;  // one word, empty when absent
};

// "label W label H label FPS label FRAMES label CODEC" read in the "C" locale. An
// answer missing any of the first eight words, whose numbers do not begin with a
// digit, or whose rate or frame count is negative, not finite or too large for a
// 64-bit count of frames or seconds, is no answer.
std::optional<MediaInfo> ParseProbeAnswer(std::string_view text);

struct ProbeTiming {
    int tries = 10;
    std::chrono::milliseconds interval{200};  // before each look for the answer
    std::chrono::milliseconds settle{100};    // after the answer has appeared
};

// Deletes the old answer, starts `program video answerFile` without waiting for it,
// and looks for the answer `tries` times. Nothing when MediaProbe cannot be started,
// writes nothing in time, or writes no usable answer. Sleeps between its looks: the
// window calls it beside its own thread (SelectionStep).
std::optional<MediaInfo> RunMediaProbe(const QString& program, const QString& video, const QString& answerFile,
                                       const ProbeTiming& timing = {});

// Panel 1: "1920x1080@25 [H264]", without the brackets when there is no codec word.
QString FormatPanelText(const MediaInfo& info);
// Panel 2: FormatDuration of the whole seconds of frames / fps.
QString DurationPanelText(const MediaInfo& info);
// Panel 3: "1 234 567 bytes".
QString SizePanelText(std::int64_t bytes);
// Panel 4: "Tue May 17 08:25:05 2016" in local time, English names.
QString TimePanelText(const QDateTime& time);
// The file's birth time where the file system keeps one, else its last modification.
QDateTime FileCreationTime(const QString& path);

}  // namespace quiltor::desktop

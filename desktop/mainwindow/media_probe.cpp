#include "mainwindow/media_probe.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QThread>
#include <cctype>
#include <cmath>
#include <vector>

#include "common/safe_file.h"
#include "common/text.h"

namespace quiltor::desktop {
namespace {

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// A number word must start like a number: an optional sign, then a digit (or a
// point and a digit for the rate).
bool StartsNumber(std::string_view word, bool real) {
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) word.remove_prefix(1);
    if (real && word.size() > 1 && word[0] == '.') word.remove_prefix(1);
    return !word.empty() && std::isdigit(static_cast<unsigned char>(word[0]));
}

// Whether a real converts to a 64-bit integer without undefined behaviour: false for
// NaN, the infinities and anything at or beyond 2^63 in size.
bool FitsInt64(double value) { return value >= -0x1p63 && value < 0x1p63; }

}  // namespace

std::optional<MediaInfo> ParseProbeAnswer(std::string_view text) {
    const auto words = Words(text);
    if (words.size() < 8) return std::nullopt;
    if (!StartsNumber(words[1], false) || !StartsNumber(words[3], false) || !StartsNumber(words[5], true) ||
        !StartsNumber(words[7], false))
        return std::nullopt;
    MediaInfo info;
    info.width = ParseLeadingInt(words[1]);
    info.height = ParseLeadingInt(words[3]);
    info.fps = ParseLeadingDouble(words[5]);
    const double frames = ParseLeadingDouble(words[7]);
    // A count or rate no video can have, or a length beyond any clock, is no answer.
    if (!(info.fps >= 0) || !std::isfinite(info.fps) || !(frames >= 0) || !FitsInt64(frames)) return std::nullopt;
    if (info.fps > 0 && !FitsInt64(frames / info.fps)) return std::nullopt;
    info.frames = static_cast<std::int64_t>(frames);
    if (words.size() >= 10) info.codec = QString::fromUtf8(words[9].data(), static_cast<int>(words[9].size()));
    return info;
}

std::optional<MediaInfo> RunMediaProbe(const QString& program, const QString& video, const QString& answerFile,
                                       const ProbeTiming& timing) {
    QFile::remove(answerFile);
    // Started and left alone: MediaProbe frees its own resources and ends by itself.
    if (!QProcess::startDetached(program, {video, answerFile})) return std::nullopt;
    for (int attempt = 0; attempt < timing.tries; ++attempt) {
        QThread::msleep(static_cast<unsigned long>(timing.interval.count()));
        if (!QFile::exists(answerFile)) continue;
        QThread::msleep(static_cast<unsigned long>(timing.settle.count()));
        // Only a regular file is read: a FIFO in its place must not hang the window.
        const auto text = ReadRegularFile(answerFile.toStdString());
        if (!text) return std::nullopt;
        return ParseProbeAnswer(*text);
    }
    return std::nullopt;
}

QString FormatPanelText(const MediaInfo& info) {
    QString text = QStringLiteral("%1x%2@%3").arg(info.width).arg(info.height).arg(QString::fromStdString(FormatDecimal(info.fps)));
    if (!info.codec.isEmpty()) text += QStringLiteral(" [%1]").arg(info.codec);
    return text;
}

QString DurationPanelText(const MediaInfo& info) {
    // A rate of 0 would divide by zero; such a video shows no length.
    double seconds = info.fps > 0 ? static_cast<double>(info.frames) / info.fps : 0;
    if (!FitsInt64(seconds)) seconds = 0;
    return QString::fromStdString(FormatDuration(static_cast<std::int64_t>(seconds)));
}

QString SizePanelText(std::int64_t bytes) { return QString::fromStdString(GroupDigits(bytes)) + " bytes"; }

QString TimePanelText(const QDateTime& time) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time.toLocalTime(), "ddd MMM d HH:mm:ss yyyy");
}

QDateTime FileCreationTime(const QString& path) {
    const QFileInfo info(path);
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.lastModified();
}

}  // namespace quiltor::desktop

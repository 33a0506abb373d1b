/*
 * Builds the ffmpeg argument list for one scene's cut from the row's cells and picks the program
 * to run. LastErrorLine keeps the last line of ffmpeg's error output as it streams in. CutFailure
 * then turns a finished run, with that line inside its CutRun, into a message for the user or into
 * nothing.
 */
#include "scenes/scene_cut.h"

namespace quiltor::desktop {
namespace {

// A line longer than this is cut short: it only goes into a message.
constexpr std::size_t kLongestLine = 1000;

std::string Trimmed(std::string_view text) {
    // Only space, tab, newline and carriage return count as blanks.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

QStringList CutArguments(const SceneRow& row, int bitrateMbits, const QString& output) {
    return {"-i",
            QString::fromStdString(row[kColumnFile]),
            "-ss",
            QString::fromStdString(row[kColumnPosition]),
            "-t",
            QString::fromStdString(row[kColumnDuration]),
            "-b:v",
            QString::number(static_cast<long long>(bitrateMbits) * 1000000),
            output};
}

QString FfmpegProgram(const std::string& setting) {
    return setting.empty() ? QStringLiteral("ffmpeg") : QString::fromStdString(setting);
}

void LastErrorLine::Add(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\n' || c == '\r') {
            // A blank line, such as the empty piece between the "\r" and "\n" of a CRLF, leaves
            // the kept line as it was.
            if (std::string line = Trimmed(open_); !line.empty()) last_ = std::move(line);
            open_.clear();
        } else if (open_.size() < kLongestLine) {
            open_ += c;
        }
    }
}

std::string LastErrorLine::Line() const {
    std::string open = Trimmed(open_);
    return open.empty() ? last_ : open;
}

std::optional<std::string> CutFailure(const CutRun& run) {
    const bool made = run.normalExit && run.exitCode == 0 && run.outputBytes > 0;
    if (made) return std::nullopt;
    // ffmpeg's own line comes before the exit facts, even when a signal ended the run.
    if (!run.errorLine.empty()) return run.errorLine;
    if (!run.normalExit) return "ffmpeg was ended by a signal";
    if (run.exitCode != 0) return "ffmpeg ended with code " + std::to_string(run.exitCode);
    // An outputBytes of -1 means no file was found, and 0 means an empty one.
    return run.outputBytes < 0 ? "ffmpeg wrote no video file" : "ffmpeg wrote an empty video file";
}

}  // namespace quiltor::desktop

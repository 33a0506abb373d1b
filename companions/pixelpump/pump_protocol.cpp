/*
 * Turns the text a client writes into a PumpCommand and builds the text written back: the command
 * echoed, a separator, then the result. Parsing is strict: malformed text leaves the kind Unknown
 * rather than guessing. FitPumpAnswer wraps FormatPumpAnswer so an answer is either whole or
 * replaced by a shorter error, never truncated.
 */
#include "pump_protocol.h"

#include <cctype>
#include <charconv>

#include "common/text.h"
#include "ipc/pixel_pump_client.h"

namespace quiltor {


namespace {

// The word carries its trailing blank, so "open" alone does not match "open "; the text is
// shortened only on a match.
bool TakeWord(std::string_view& text, std::string_view word) {
    if (text.substr(0, word.size()) != word) return false;
    text.remove_prefix(word.size());
    return true;
}

// A whole decimal integer word; false when the text is not one.
bool ParseWholeNumber(std::string_view text, std::int64_t& value) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // Blanks around the number are trimmed, but from_chars must then use every byte: "12x", "1 2"
    // and an out-of-range value all fail.
    if (text.empty()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

PumpCommand ParsePumpCommand(std::string_view text) {
    PumpCommand command;
    std::string_view rest = text;
    if (TakeWord(rest, "open ")) {
        // The path is the rest of the text as it stands: blanks belong to it.
        command.kind = PumpCommand::Kind::Open;
        command.path = std::string(rest);
    } else if (TakeWord(rest, "read ")) {
        // "read 40 1" splits at the blank into frame "40" and count "1"; "read 40" has no blank,
        // so count keeps its 1; "read 40 1 2" fails because "1 2" is not one number.
        const auto blank = rest.find(' ');
        std::int64_t frame = 0, count = 1;
        const bool frameOk = ParseWholeNumber(rest.substr(0, blank), frame);
        const bool countOk = blank == std::string_view::npos || ParseWholeNumber(rest.substr(blank + 1), count);
        if (frameOk && countOk) {
            command.kind = PumpCommand::Kind::Read;
            command.frame = frame;
            command.count = static_cast<int>(count);
        }
    } else if (TakeWord(rest, "timeout ")) {
        std::int64_t seconds = 0;
        if (ParseWholeNumber(rest, seconds)) {
            command.kind = PumpCommand::Kind::Timeout;
            command.seconds = static_cast<int>(seconds);
        }
    } else if (text == "exit") {
        command.kind = PumpCommand::Kind::Exit;
    }
    return command;
}

std::string FormatPumpAnswer(std::string_view command, std::string_view result) {
    std::string answer(command);
    answer += kPumpAnswerSeparator;
    answer += result;
    return answer;
}

std::optional<std::string> FitPumpAnswer(std::string_view command, std::string_view result,
                                         std::size_t areaSize) {
    // Strictly less than the area, leaving the byte for the NUL the caller writes.
    const auto fits = [&](const std::string& answer) { return answer.size() < areaSize; };
    if (command.size() > ipc::kMaxPumpCommand) {
        // The refusal still echoes the whole command, so it can itself be too long; then nothing
        // is written.
        std::string refusal = FormatPumpAnswer(
            command, "error: the command is longer than " + std::to_string(ipc::kMaxPumpCommand + 1) + " bytes");
        if (fits(refusal)) return refusal;
        return std::nullopt;
    }
    std::string answer = FormatPumpAnswer(command, result);
    if (fits(answer)) return answer;
    // Falls back to a short error when the real result would overflow.
    std::string refusal = FormatPumpAnswer(command, "error: the answer is longer than the result area");
    if (fits(refusal)) return refusal;
    return std::nullopt;
}

std::string FormatVideoDescription(int width, int height, std::int64_t frames, double fps) {
    return std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(frames) + " " +
           FormatDecimal(fps);
}

}  // namespace quiltor

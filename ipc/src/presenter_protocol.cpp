/*
 * Parses and formats the texts exchanged with the presenter: command keywords and their arguments,
 * the open command's numeric fields, position and click texts, and the blank-separated key list.
 * ScanInteger is a scanf-style integer conversion over a string_view with a position that moves
 * forward. Each parser reads its fields one after another and stops at the first missing one, so
 * later fields keep their defaults. Values saturate instead of overflowing. CommandHandshake
 * remembers the text of the last finished command and forgets it after "play".
 */
#include "ipc/presenter_protocol.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <utility>

#include "common/text.h"

namespace quiltor::ipc {

namespace {

// One row of the keyword table: a prefix word matches any text that starts with it, and any other
// word matches only the exact text.
struct Keyword {
    std::string_view word;
    bool prefix;  // word includes its trailing blank
    PresenterCommand command;
};

// Searched in order, with the first match winning; no entry matches a text that another entry also
// matches, so the order does not change the result.
constexpr Keyword kKeywords[] = {
    {"exit", false, PresenterCommand::Exit},
    {"close", false, PresenterCommand::Close},
    {"save_image ", true, PresenterCommand::SaveImage},
    {"position ", true, PresenterCommand::Position},
    {"pace ", true, PresenterCommand::Pace},
    {"pause", false, PresenterCommand::Pause},
    {"play", false, PresenterCommand::Play},
    {"open ", true, PresenterCommand::Open},
};

bool IsScanSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 99 is above every base in use, so any character that is not a digit ends the digit loop.
    return 99;
}

// One integer conversion of a scan: blanks, sign, then digits in `base` (0: as "%i",
// choosing 16 after "0x", 8 after a leading 0, else 10). Saturates instead of
// overflowing. Nothing when no digit follows.
std::optional<std::int64_t> ScanInteger(std::string_view text, std::size_t& pos, int base) {
    std::size_t p = pos;
    while (p < text.size() && IsScanSpace(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    if (base == 0) {
        // "0x" counts only when a hex digit follows it; otherwise the 0 alone is read in base 8
        // and the x is left unread.
        if (p + 1 < text.size() && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X') &&
            p + 2 < text.size() && DigitValue(text[p + 2]) < 16) {
            base = 16;
            p += 2;
        } else if (p < text.size() && text[p] == '0') {
            base = 8;
        } else {
            base = 10;
        }
    }
    const std::size_t first = p;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    bool saturated = false;
    while (p < text.size() && DigitValue(text[p]) < base) {
        const int d = DigitValue(text[p++]);
        // Tests whether value*base+d would exceed kMax before computing it. Once the value
        // saturates, later digits are still consumed but no longer added.
        if (value > (kMax - d) / base) saturated = true;
        if (!saturated) value = value * base + d;
    }
    // No digit was found, so pos stays where it was and the blanks and sign are left unconsumed.
    if (p == first) return std::nullopt;
    pos = p;
    // A negative number that saturates gives the int64 minimum, one below -kMax.
    if (saturated) return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
    return negative ? -value : value;
}

// Clamps to the int range; for example, 3000000000 becomes 2147483647.
int ToInt(std::int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace

PresenterCommand MatchPresenterCommand(std::string_view text) {
    for (const Keyword& k : kKeywords) {
        if (k.prefix ? text.starts_with(k.word) : text == k.word) return k.command;
    }
    return PresenterCommand::None;
}

std::string_view CommandArgument(std::string_view text, PresenterCommand command) {
    for (const Keyword& k : kKeywords)
        if (k.command == command && k.prefix && text.starts_with(k.word)) return text.substr(k.word.size());
    return {};
}

int ParsePositionArgument(std::string_view text) {
    return ParseLeadingInt(CommandArgument(text, PresenterCommand::Position));
}

// Holds a pace to the range 0..kMostPace.
int KeptPace(std::int64_t pace) { return static_cast<int>(std::clamp<std::int64_t>(pace, 0, kMostPace)); }

int ParsePaceArgument(std::string_view text) {
    std::size_t pos = 0;
    const auto pace = ScanInteger(CommandArgument(text, PresenterCommand::Pace), pos, 10);
    // A missing number gives pace 0, the same as an explicit 0.
    return pace ? KeptPace(*pace) : 0;
}

OpenCommand ParseOpenCommand(std::string_view text) {
    OpenCommand c;
    const std::size_t tab = text.find('\t');
    // The video name is everything after the first TAB, including any later TABs; without a TAB,
    // videoName stays unset.
    if (tab != std::string_view::npos) c.videoName = std::string(text.substr(tab + 1));

    // Scanned from offset 5 over the whole text, as the scan does; the sender always
    // gives all fourteen, so the scan never reaches the path behind the TAB.
    const std::string_view numbers = text.size() > 5 ? text.substr(5) : std::string_view{};
    std::size_t pos = 0;
    // Both frame numbers are read in base 10, so a leading 0 does not make them octal, unlike the
    // twelve fields that follow.
    for (std::int64_t* frame : {&c.framesBegin, &c.framesEnd}) {
        const auto v = ScanInteger(numbers, pos, 10);
        // Parsing stops at the first missing number: fields already read keep their values and the
        // rest keep their defaults.
        if (!v) return c;
        *frame = *v;
    }
    int* const fields[] = {&c.cols,   &c.rows,    &c.width,   &c.height, &c.blocks, &c.rotate,
                           &c.hmirror, &c.vmirror, &c.speed,  &c.border, &c.borderColor, &c.pause};
    for (int* field : fields) {
        const auto v = ScanInteger(numbers, pos, 0);
        if (!v) return c;
        // A colour beyond the int range keeps its low 32 bits, as the scan's store does.
        *field = field == &c.borderColor ? static_cast<int>(static_cast<std::uint32_t>(*v)) : ToInt(*v);
    }
    // The TAB's offset within numbers, or the whole length of numbers when there is no TAB or the
    // TAB lies inside the keyword.
    const std::size_t tabInNumbers = tab == std::string_view::npos || tab < 5 ? numbers.size() : tab - 5;
    const std::string_view beforeTab = numbers.substr(0, std::min(numbers.size(), tabInNumbers));
    // The optional stamp and pace are read only from the text before the TAB, so digits in a video
    // name are never taken for them.
    if (pos < beforeTab.size()) {
        const auto stamp = ScanInteger(beforeTab, pos, 0);
        if (!stamp) return c;
        // Any non-zero stamp becomes 1.
        c.stamp = *stamp != 0 ? 1 : 0;
        if (const auto pace = ScanInteger(beforeTab, pos, 0)) c.pace = KeptPace(*pace);
    }
    return c;
}

std::string FormatOpenCommand(const OpenCommand& c) {
    std::string text = "open ";
    text += std::to_string(c.framesBegin) + " " + std::to_string(c.framesEnd);
    // All fourteen fields and the TAB are always written, even when there is no video name, in the
    // order ParseOpenCommand reads them back.
    for (int v : {c.cols, c.rows, c.width, c.height, c.blocks, c.rotate, c.hmirror, c.vmirror, c.speed,
                  c.border, c.borderColor, c.pause, c.stamp, c.pace}) {
        text += ' ';
        text += std::to_string(v);
    }
    text += '\t';
    if (c.videoName) text += *c.videoName;
    return text;
}

std::string FormatPositionText(long step, long stepCount) {
    return std::to_string(step) + " " + std::to_string(stepCount);
}

std::string FormatClickText(double seconds, int eventCode) {
    char number[400];
    // Fixed notation with six decimals, independent of the locale; for example, 1.5 with code 3
    // gives "1.500000 3". The buffer is large enough for the longest fixed-notation double.
    const auto r = std::to_chars(number, number + sizeof number, seconds, std::chars_format::fixed, 6);
    return std::string(number, r.ptr) + " " + std::to_string(eventCode);
}

std::optional<PositionText> ParsePositionText(std::string_view text) {
    std::size_t pos = 0;
    const auto step = ScanInteger(text, pos, 10);
    if (!step) return std::nullopt;
    const auto count = ScanInteger(text, pos, 10);
    if (!count) return std::nullopt;
    return PositionText{static_cast<long>(*step), static_cast<long>(*count)};
}

std::optional<ClickText> ParseClickText(std::string_view text) {
    // The time with '.' as separator whatever the locale, then the code as "%i" reads it.
    std::size_t p = 0;
    while (p < text.size() && IsScanSpace(text[p])) ++p;
    // Only '+' is skipped here; a '-' is left for from_chars, which accepts a minus but not a
    // plus.
    if (p < text.size() && text[p] == '+') ++p;
    ClickText click;
    const auto r = std::from_chars(text.data() + p, text.data() + text.size(), click.seconds);
    if (r.ec != std::errc()) return std::nullopt;
    // The code is scanned from just past the characters from_chars consumed.
    p = static_cast<std::size_t>(r.ptr - text.data());
    const auto code = ScanInteger(text, p, 0);
    if (!code) return std::nullopt;
    click.eventCode = ToInt(*code);
    return click;
}

namespace {

constexpr std::pair<PresenterKey, std::string_view> kKeyWords[] = {
    {PresenterKey::Space, "space"}, {PresenterKey::Left, "left"}, {PresenterKey::Right, "right"},
    {PresenterKey::Up, "up"},       {PresenterKey::Down, "down"}, {PresenterKey::Escape, "esc"},
};

}  // namespace

std::string_view PresenterKeyWord(PresenterKey key) {
    for (const auto& [k, word] : kKeyWords)
        if (k == key) return word;
    return {};
}

std::string AppendKeyText(std::string_view keys, PresenterKey key) {
    std::string text(keys);
    const std::string_view word = PresenterKeyWord(key);
    // The word and its trailing blank must fit with room left for the terminator. Otherwise the
    // text comes back unchanged, which writeKey takes to mean the field is full.
    if (text.size() + word.size() + 1 <= kKeyFieldSize - 1) {
        text += word;
        text += ' ';
    }
    return text;
}

std::vector<PresenterKey> ParseKeyText(std::string_view text) {
    std::vector<PresenterKey> keys;
    while (!text.empty()) {
        // Words are separated by single blanks. Empty words from doubled blanks and unknown words
        // are skipped, and the trailing blank leaves nothing behind it.
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        for (const auto& [key, known] : kKeyWords)
            if (word == known) keys.push_back(key);
        if (blank == std::string_view::npos) break;
        text.remove_prefix(blank + 1);
    }
    return keys;
}

void CommandHandshake::finish(std::string_view text) {
    // After "play" nothing is remembered; any other text replaces the remembered one.
    if (text == "play")
        remembered_.clear();
    else
        remembered_ = std::string(text);
}

}  // namespace quiltor::ipc

/*
 * Implements the shared text helpers so that numbers do not depend on the process's locale.
 * Durations build on digit grouping, decimals go through to_chars and strtod_l with a private "C"
 * locale, and the integer reader is written by hand so that it can saturate. The option readers
 * give nothing when no number is taken, and the SetFrom helpers store only then. The path, shell
 * and HTML helpers work byte by byte.
 */
#include "common/text.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <system_error>
#include <vector>

namespace quiltor {

std::string GroupDigits(std::int64_t value) {
    // Work on the magnitude as unsigned so that INT64_MIN has a magnitude too.
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value)
                                       : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) out += '-';
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A blank goes before each digit whose count of remaining digits is a multiple of three.
        // For "1234567" that is before the 2 (6 left) and the 5 (3 left), giving "1 234 567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

std::string FormatDuration(std::int64_t seconds) {
    // Division truncates toward zero, so for negative input minutes and seconds come out negative
    // and are printed as magnitudes: -3690 gives "-1:01:30 (-3 690 sec)", and 3725 gives "1:02:05
    // (3 725 sec)".
    const std::int64_t hours = seconds / 3600;
    const int minutes = static_cast<int>((seconds / 60) % 60);
    const int secs = static_cast<int>(seconds % 60);
    char clock[64];
    std::snprintf(clock, sizeof clock, "%lld:%02d:%02d", static_cast<long long>(hours),
                  minutes < 0 ? -minutes : minutes, secs < 0 ? -secs : secs);
    return std::string(clock) + " (" + GroupDigits(seconds) + " sec)";
}

std::string FormatDecimal(double value) {
    char buffer[64];
    // to_chars never consults the locale; precision 15 in general form is "%.15g".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

namespace {
std::size_t SkipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}
}  // namespace

namespace {
// strtod_l with the "C" locale is the standard conversion with '.' as separator,
// whatever locale the process runs in. `read` tells whether any text was taken.
double StrtodC(std::string_view text, bool& read) {
    // Made once, on first use, and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string copy(text);  // strtod needs a terminated string
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale);
    // strtod leaves end at the start when nothing converts, so "abc" gives read false and value 0;
    // "1e3x" gives 1000.
    read = end != copy.c_str();
    return value;
}
}  // namespace

double ParseLeadingDouble(std::string_view text) {
    bool read = false;
    return StrtodC(text, read);
}

std::optional<double> ReadLeadingDouble(std::string_view text) {
    bool read = false;
    const double value = StrtodC(text, read);
    // value != value holds only for NaN, so "nan" is refused while "inf" is accepted.
    if (!read || value != value) return std::nullopt;
    return value;
}

// Goes through ReadLeadingInt, so it saturates the same way.
int ParseLeadingInt(std::string_view text) { return ReadLeadingInt(text).value_or(0); }

std::optional<std::uint32_t> ReadLeadingHex(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    const unsigned long value = std::strtoul(copy.c_str(), &end, 16);
    if (end == copy.c_str()) return std::nullopt;
    // strtoul returns ULONG_MAX for "-1", and the cast keeps the low 32 bits, so "-1" and
    // "1ffffffff" both read as 0xffffffff.
    return static_cast<std::uint32_t>(value);
}

std::optional<int> ReadLeadingInt(std::string_view text) {
    std::size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    bool any = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        any = true;
        // Accumulation stops once the value passes INT_MAX + 1, so the long long cannot overflow
        // while later digits are still consumed. The + 1 lets "-2147483648" reach INT_MIN exactly.
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[i] - '0');
    }
    // "", "+" and "-" alone take no digit and give nothing.
    if (!any) return std::nullopt;
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

namespace {
template <typename T>
bool Store(T& field, const std::optional<T>& number) {
    if (number) field = *number;
    return number.has_value();
}
}  // namespace

bool SetFromLeading(int& field, std::string_view text) { return Store(field, ReadLeadingInt(text)); }
bool SetFromLeading(double& field, std::string_view text) { return Store(field, ReadLeadingDouble(text)); }
bool SetFromLeadingHex(std::uint32_t& field, std::string_view text) { return Store(field, ReadLeadingHex(text)); }

std::string FileNamePart(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FileExtension(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    // Both kinds of separator count: "dir.v1/file" gives "" because the dot lies before the slash,
    // "archive.tar.gz" gives ".gz", and "a/.hidden" gives ".hidden".
    const auto dot = path.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    if (slash != std::string_view::npos && dot < slash) return {};
    return std::string(path.substr(dot));
}

std::string NumberedName(std::string_view path, int n) {
    if (n <= 1) return std::string(path);
    const std::string suffix = " (" + std::to_string(n) + ")";
    const std::size_t nameStart = path.size() - FileNamePart(path).size();
    // "dir.v1/notes" with n 3 has no extension, so the index is the path's size and the result is
    // "dir.v1/notes (3)".
    std::size_t extension = path.size() - FileExtension(path).size();
    if (extension <= nameStart) extension = path.size();  // ".hidden" is a name, not an extension
    return std::string(path.substr(0, extension)) + suffix + std::string(path.substr(extension));
}

void AppendFormat(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first vsnprintf only measures, and a va_list is used up by one call, so the measuring
    // call gets a copy. An empty or failed result appends nothing.
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size > 0) {
        // One more byte for the terminator, which is not appended.
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        out.append(buffer.data(), static_cast<std::size_t>(size));
    }
    va_end(args);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would match at every position.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const auto hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // The search goes on after the match, so matches do not overlap: "aaa" with "aa" to "b"
        // gives "ba".
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string ShellQuote(std::string_view word) {
    std::string out = "'";
    for (const char c : word) {
        if (c == '\'') {
            // Closes the quote, writes an escaped quote and reopens it: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

std::string ShellWord(std::string_view word) {
    // An empty word is not plain, so it becomes '' and stays a word on the command line.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_-+=.,/:", c) != nullptr;
    });
    return plain ? std::string(word) : ShellQuote(word);
}

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            // Bytes above 127 pass through unchanged, so UTF-8 text keeps its characters.
            default: out += c;
        }
    }
    return out;
}

}  // namespace quiltor

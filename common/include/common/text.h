#pragma once
// Small text helpers shared by every program: number formatting that ignores the
// user's locale, and path pieces.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quiltor {

// "H:MM:SS (N sec)" with N grouped by GroupDigits: 90 -> "0:01:30 (90 sec)".
std::string FormatDuration(std::int64_t seconds);

// Decimal digits with a blank after every group of three from the right: "1 234 567".
std::string GroupDigits(std::int64_t value);

// Shortest general text with up to 15 significant digits and '.' as separator,
// whatever the locale: 25 -> "25", 29.97 -> "29.97".
std::string FormatDecimal(double value);

// Reads the longest leading number of `text` ('.' as separator, leading blanks and a
// sign allowed), as the standard text-to-double does; 0 when there is none.
double ParseLeadingDouble(std::string_view text);

// Reads a leading decimal integer as the standard text-to-int does (blanks, sign,
// digits); 0 when there are no digits; saturates at the int range.
int ParseLeadingInt(std::string_view text);

// The same readers for option words, which refuse text that starts with no number
// ("abc", "", "-"), so that a mistyped value is named instead of taken as 0. NaN is no
// number either; the hexadecimal one reads as "%x" does (blanks, sign, "0x").
std::optional<double> ReadLeadingDouble(std::string_view text);
std::optional<int> ReadLeadingInt(std::string_view text);
std::optional<std::uint32_t> ReadLeadingHex(std::string_view text);
// The same, for tables of option keys: stores the number read into `field` and says
// whether there was one; without one the field keeps its value.
bool SetFromLeading(int& field, std::string_view text);
bool SetFromLeading(double& field, std::string_view text);
bool SetFromLeadingHex(std::uint32_t& field, std::string_view text);

// The text from the last '.' to the end, point included, or empty.
// A point that belongs to a folder name does not count.
std::string FileExtension(std::string_view path);

// The text after the last '/' or '\\', or the whole path.
std::string FileNamePart(std::string_view path);

// The n-th name tried where a name is taken: `path` itself for 1 (and below), then
// " (n)" before the file name's extension: "clip.mp4.avi" gives "clip.mp4 (2).avi",
// "odd" gives "odd (2)".
std::string NumberedName(std::string_view path, int n);

// Appends printf-style text (in the process's locale: the console programs keep "C").
[[gnu::format(printf, 2, 3)]] void AppendFormat(std::string& out, const char* format, ...);

// Replaces every occurrence of `from`, exact and case-sensitive, left to right,
// without overlaps. An empty `from` leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Text safe anywhere in an HTML page's body and in quoted attribute values: & < > " '
// become character references, nothing else changes.
std::string EscapeHtml(std::string_view text);

// One word for a POSIX shell, taken literally whatever it holds: between single quotes,
// an embedded quote written as '\''. Paths and users' texts in scripts go through this.
std::string ShellQuote(std::string_view word);
// ShellQuote only when the word holds anything but letters, digits and _ - + = . , / :
// (option words such as "cols=4" stay readable).
std::string ShellWord(std::string_view word);

}  // namespace quiltor

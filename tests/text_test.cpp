/*
 * Table-driven tests of the text helpers: digit grouping, duration text, decimals that ignore the
 * locale, leading-number readers that either fall back to 0 or give no value, path pieces,
 * replacement, shell quoting, HTML escaping and numbered file names. Each test loops over a case
 * array and names the failing input in its message. The shell-quoting test hands every quoted word
 * to a real /bin/sh through popen, so it needs a POSIX shell and popen.
 */
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <optional>

#include <gtest/gtest.h>

#include "common/text.h"

using namespace quiltor;

TEST(TextHelpers, GroupDigits) {
    // Digits go in groups of three separated by a space, and the sign stays in front of the first
    // group: -1234 gives "-1 234". INT64_MAX checks the widest value.
    const struct { std::int64_t value; const char* text; } cases[] = {
        {0, "0"}, {7, "7"}, {999, "999"}, {1000, "1 000"}, {3600, "3 600"},
        {1234567, "1 234 567"}, {-1234, "-1 234"}, {INT64_MAX, "9 223 372 036 854 775 807"},
    };
    for (const auto& c : cases) EXPECT_EQ(GroupDigits(c.value), c.text) << "value " << c.value;
}

TEST(TextHelpers, FormatDuration) {
    // Hours are not padded and minutes and seconds take two digits, followed by the grouped
    // seconds: 36061 is 10×3600 + 60 + 1, so "10:01:01 (36 061 sec)".
    const struct { std::int64_t secs; const char* text; } cases[] = {
        {0, "0:00:00 (0 sec)"}, {59, "0:00:59 (59 sec)"}, {90, "0:01:30 (90 sec)"},
        {3600, "1:00:00 (3 600 sec)"}, {3599, "0:59:59 (3 599 sec)"},
        {36061, "10:01:01 (36 061 sec)"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.secs), c.text) << "seconds " << c.secs;
}

TEST(TextHelpers, FormatDecimalIgnoresTheLocale) {
    // A locale with a decimal comma must not leak into texts for files and programs.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // The expected text for 30000/1001 has 13 significant digits. 1e20 comes out in exponent form,
    // and 1234567.25 keeps every digit.
    const struct { double value; const char* text; } cases[] = {
        {25, "25"}, {29.97, "29.97"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {1e20, "1e+20"},
        {30000.0 / 1001.0, "29.97002997003"}, {0, "0"}, {1234567.25, "1234567.25"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDecimal(c.value), c.text) << "value " << c.value;
    // The locale is set to "C" afterwards so later tests do not format with a decimal comma.
    std::setlocale(LC_ALL, "C");
}

TEST(TextHelpers, ParseLeadingNumbers) {
    // The int reader stops where a whole number ends: "1e2" is 100 as a double but 1 as an int,
    // and ".5" is 0. Values beyond int clamp to INT32_MAX or INT32_MIN, and text without a number
    // reads as 0.
    const struct { const char* text; double real; int whole; } cases[] = {
        {"12.5", 12.5, 12}, {"  7x", 7, 7}, {"-3.25s", -3.25, -3}, {"+4", 4, 4},
        {"abc", 0, 0}, {"", 0, 0}, {".5", 0.5, 0}, {"1e2", 100, 1}, {"99999999999", 99999999999.0, INT32_MAX},
        {"-99999999999", -99999999999.0, INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ParseLeadingDouble(c.text), c.real) << "text '" << c.text << "'";
        EXPECT_EQ(ParseLeadingInt(c.text), c.whole) << "text '" << c.text << "'";
    }
}

// Option words refuse a value that starts with no number instead of taking it as 0.
TEST(TextHelpers, ReadLeadingNumbersSayWhenThereIsNone) {
    // An empty optional means no number at all. The hex reader takes a leading minus and wraps it:
    // "-3s" gives 2^32 - 3 = 0xfffffffd. "0x1F" gives 31 as a double but 0 as an int, because the
    // int reader stops at the x. "nan" is refused.
    const struct {
        const char* text;
        std::optional<double> real;
        std::optional<int> whole;
        std::optional<std::uint32_t> hex;
    } cases[] = {
        {"12.5", 12.5, 12, 0x12}, {" 7x", 7, 7, 7},   {"-3s", -3, -3, 0xfffffffd}, {"0", 0, 0, 0},
        {"abc", {}, {}, 0xabc},   {"", {}, {}, {}},    {"-", {}, {}, {}},           {".5", 0.5, {}, {}},
        {"zz", {}, {}, {}},       {"nan", {}, {}, {}}, {"ff0000", {}, {}, 0xff0000}, {"0x1F", 31, 0, 0x1f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadLeadingDouble(c.text), c.real) << "text '" << c.text << "'";
        EXPECT_EQ(ReadLeadingInt(c.text), c.whole) << "text '" << c.text << "'";
        EXPECT_EQ(ReadLeadingHex(c.text), c.hex) << "text '" << c.text << "'";
    }
}

TEST(TextHelpers, PathPieces) {
    // The extension is taken from the final name only, after either / or \, so the dot in
    // "/my.folder/noext" does not count. A trailing slash leaves an empty name, and a trailing dot
    // is an extension of its own.
    const struct { const char* path; const char* ext; const char* name; } cases[] = {
        {"/videos/clip.mp4", ".mp4", "clip.mp4"},
        {"clip.tar.gz", ".gz", "clip.tar.gz"},
        {"C:\\rec\\cam.avi", ".avi", "cam.avi"},
        {"noext", "", "noext"},
        {"/my.folder/noext", "", "noext"},
        {"/videos/", "", ""},
        {"dot.", ".", "dot."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExtension(c.path), c.ext) << "path " << c.path;
        EXPECT_EQ(FileNamePart(c.path), c.name) << "path " << c.path;
    }
}

TEST(TextHelpers, ReplaceAll) {
    // An empty pattern leaves the text as it is.
    const struct { const char* text; const char* from; const char* to; const char* result; } cases[] = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"aaaa", "aa", "b", "bb"},            // left to right, no overlaps
        {"aaa", "aa", "x", "xa"},
        {"Map MAP map", "map", "m", "Map MAP m"},  // case-sensitive
        {"%LAT%,%LAT%", "%LAT%", "51.5", "51.5,51.5"},
        {"abc", "", "x", "abc"},
        {"abc", "b", "bb", "abbc"},           // the replacement is not scanned again
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.result) << c.text << " / " << c.from;
}

namespace {
// What /bin/sh makes of `word` as the single argument of printf.
std::string ThroughShell(const std::string& word) {
    // The word is pasted into the command as it is, so the shell parses it exactly as it would on
    // a tool's command line. '%s' makes printf print the word with no newline added and no escapes
    // read, even for "-n".
    const std::string command = "printf '%s' " + word;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}
}  // namespace

TEST(TextHelpers, ShellQuotingKeepsEveryWordLiteral) {
    // Quotes, substitutions, glob characters, a newline, an empty word and an option-like word
    // must all come back from the shell byte for byte. A quoting slip here would run the $(touch
    // x) inside the second word.
    const char* hostile[] = {
        "plain",
        "a'b\"$(touch x)`c d.mp4",
        "'",
        "''''",
        "$HOME ${PATH} `id` $(id) \\ \\\\ ; & | < > * ? [a] ~ # !",
        "line\nbreak\ttab",
        "",
        "-n",  // an option-like word stays a word
    };
    for (const char* word : hostile) {
        EXPECT_EQ(ThroughShell(ShellQuote(word)), word) << "word " << word;
        // ShellWord must round-trip just as ShellQuote does, even though it leaves plain option
        // words unquoted.
        EXPECT_EQ(ThroughShell(ShellWord(word)), word) << "word " << word;
    }
    // Option words stay readable; anything unusual is quoted.
    EXPECT_EQ(ShellWord("cols=4"), "cols=4");
    EXPECT_EQ(ShellWord("FOURCC=XVID"), "FOURCC=XVID");
    EXPECT_EQ(ShellWord("FOURCC=X;ID"), "'FOURCC=X;ID'");
    // A single quote inside is written by closing the quote, adding an escaped quote and
    // reopening: it's becomes 'it'\''s'.
    EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
}

TEST(TextHelpers, EscapeHtmlLeavesNoMarkup) {
    // The five markup characters become entities, and an entity already present is escaped again.
    // Other bytes, newlines included, pass through unchanged.
    const struct {
        const char* text;
        const char* html;
    } cases[] = {
        {"plain text, 48.85", "plain text, 48.85"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a \"b\" & 'c'", "a &quot;b&quot; &amp; &#39;c&#39;"},
        {"&amp;", "&amp;amp;"},
        {"Gr\xc3\xbc\xc3\x9f\n", "Gr\xc3\xbc\xc3\x9f\n"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeHtml(c.text), c.html) << "text " << c.text;
}

TEST(TextHelpers, NumberedNamesGoBeforeTheExtension) {
    // n = 1 returns the path unchanged; any other n puts " (n)" before the last extension of the
    // file name. Dots in folder names and the leading dot of a hidden name are not extensions, so
    // ".hidden" becomes ".hidden (3)".
    const struct {
        std::string path;
        int n;
        std::string expected;
    } cases[] = {
        {"capture/2024-05-01 13-58-30 camera_0.avi", 1, "capture/2024-05-01 13-58-30 camera_0.avi"},
        {"capture/2024-05-01 13-58-30 camera_0.avi", 2, "capture/2024-05-01 13-58-30 camera_0 (2).avi"},
        {"capture/2024-05-01 13-58-30 all cameras.avi", 3, "capture/2024-05-01 13-58-30 all cameras (3).avi"},
        {"capture/odd", 2, "capture/odd (2)"},
        {"out/clip.mp4.avi", 2, "out/clip.mp4 (2).avi"},
        {"out.d/day", 2, "out.d/day (2)"},
        {"out.d/.hidden", 3, "out.d/.hidden (3)"},
        {"plain.jpg", 12, "plain (12).jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberedName(c.path, c.n), c.expected) << c.path << " " << c.n;
}

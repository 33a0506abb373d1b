/*
 * Reads and writes INI text. Parse splits the text into lines, skips blank and ';' lines, keeps
 * sections in file order and merges a repeated section header into the first one. Find, Value and
 * Set match section and key names ignoring ASCII case, and Text writes the sections back as
 * "[name]" followed by "key=value" lines. The Read helpers turn a missing or unparsable value into
 * the caller's fallback.
 */
#include "settings/ini_file.h"

#include <algorithm>
#include <cmath>

#include "common/safe_file.h"
#include "common/text.h"
#include "settings/player_settings.h"

namespace quiltor::desktop {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    // Only ASCII A–Z are folded; every other byte, UTF-8 included, must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view TrimBlanks(std::string_view text) {
    // Only spaces and tabs count as blanks; Parse strips carriage returns separately.
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
    IniFile ini;
    Section* current = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read, after which the text is empty and the loop
        // ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Every carriage return at the end belongs to the line end (an editor may leave
        // several): a value ending in one would read back changed after a save.
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const std::string_view trimmed = TrimBlanks(line);
        if (trimmed.empty() || trimmed.front() == ';') continue;
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            // For example "[ Video ]" names the section "Video".
            const std::string_view name = TrimBlanks(trimmed.substr(1, trimmed.size() - 2));
            // A repeated header reopens the earlier section, so its later keys join that one.
            current = ini.Find(name);
            if (!current) current = &ini.sections_.emplace_back(Section{std::string(name), {}});
            continue;
        }
        // The value is cut from the untrimmed line: "Volume = 50" gives key "Volume" and value "
        // 50", blanks kept.
        const std::size_t equals = line.find('=');
        // Keys before any section header and lines without '=' are dropped, so Text never writes
        // them back.
        if (!current || equals == std::string_view::npos) continue;
        const std::string_view key = TrimBlanks(line.substr(0, equals));
        const bool known = std::any_of(current->entries.begin(), current->entries.end(),
                                       [&](const Entry& e) { return SameName(e.key, key); });
        // The first of two equal keys wins, as a reader walking the file finds it.
        if (!known) current->entries.push_back({std::string(key), std::string(line.substr(equals + 1))});
    }
    return ini;
}

std::optional<IniFile> IniFile::Load(const std::string& path) {
    const auto text = ReadRegularFile(path);
    // A failed read yields no IniFile, whereas an empty file yields one with no sections.
    if (!text) return std::nullopt;
    return Parse(*text);
}

IniFile::Section* IniFile::Find(std::string_view section) {
    for (Section& s : sections_)
        if (SameName(s.name, section)) return &s;
    return nullptr;
}

const IniFile::Section* IniFile::Find(std::string_view section) const {
    // The search is shared with the non-const overload, and the section found is handed back only
    // as const.
    return const_cast<IniFile*>(this)->Find(section);
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
    if (const Section* s = Find(section))
        for (const Entry& e : s->entries)
            if (SameName(e.key, key)) return e.value;
    return std::nullopt;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    Section* s = Find(section);
    // A missing section is added at the end; an existing key keeps its stored spelling and only
    // its value changes.
    if (!s) s = &sections_.emplace_back(Section{std::string(section), {}});
    for (Entry& e : s->entries)
        if (SameName(e.key, key)) {
            e.value = value;
            return;
        }
    s->entries.push_back({std::string(key), std::string(value)});
}

// Comments and blank lines were not kept by Parse, so this text has none of them.
std::string IniFile::Text() const {
    std::string text;
    for (const Section& s : sections_) {
        text += "[" + s.name + "]\n";
        for (const Entry& e : s.entries) text += e.key + "=" + e.value + "\n";
    }
    return text;
}

int ReadInteger(const IniFile& ini, std::string_view section, std::string_view key, int fallback) {
    const auto value = ini.Value(section, key);
    // Text that is not a whole integer gives the fallback.
    return value ? ParseWholeInteger(*value).value_or(fallback) : fallback;
}

bool ReadBool(const IniFile& ini, std::string_view section, std::string_view key, bool fallback) {
    // Any non-zero integer reads as true, for example "2"; an unparsable value gives 1 or 0 from
    // the fallback.
    return ReadInteger(ini, section, key, fallback ? 1 : 0) != 0;
}

double ReadReal(const IniFile& ini, std::string_view section, std::string_view key, double fallback) {
    const auto value = ini.Value(section, key);
    if (!value) return fallback;
    // "nan", "inf" or 1e999 would reach the map page or a tool's command line as is.
    const double read = ParseLeadingDouble(*value);
    return std::isfinite(read) ? read : fallback;
}

std::string ReadText(const IniFile& ini, std::string_view section, std::string_view key,
                     std::string_view fallback) {
    // A key that is present but empty yields "", not the fallback.
    return ini.Value(section, key).value_or(std::string(fallback));
}

}  // namespace quiltor::desktop

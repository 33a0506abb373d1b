#pragma once
// A sections-and-keys text file. Section and key names compare without regard to
// case; values are kept exactly as written (everything after the first '=').

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quiltor::desktop {

class IniFile {
public:
    static IniFile Parse(std::string_view text);
    // Nothing when the file is missing, unreadable or not a regular file (a planted
    // FIFO is not waited on).
    static std::optional<IniFile> Load(const std::string& path);

    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Adds or replaces; new sections and keys keep the order in which they are set.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // "[SECTION]" lines followed by "KEY=value" lines, ended by line feeds.
    std::string Text() const;

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    Section* Find(std::string_view section);
    const Section* Find(std::string_view section) const;

    std::vector<Section> sections_;
};

// Typed reads with the conventions of the settings file.
int ReadInteger(const IniFile& ini, std::string_view section, std::string_view key, int fallback);
bool ReadBool(const IniFile& ini, std::string_view section, std::string_view key, bool fallback);
// The longest leading "C"-locale number; 0 when the text has none; `fallback` when it
// is missing or not finite.
double ReadReal(const IniFile& ini, std::string_view section, std::string_view key, double fallback);
std::string ReadText(const IniFile& ini, std::string_view section, std::string_view key,
                     std::string_view fallback);

}  // namespace quiltor::desktop

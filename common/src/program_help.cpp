#include "common/program_help.h"

#include <algorithm>
#include <sstream>

namespace quiltor {

namespace {

constexpr std::size_t kLineWidth = 79;
// Word columns wider than this push the meaning onto the next line.
constexpr std::size_t kMaxWordColumn = 26;

// Blanks that Wrap does not break at, until it has placed the words.
constexpr char kNonBreakingBlank = '\x01';

std::string NonBreaking(std::string text) {
    for (char& c : text)
        if (c == ' ') c = kNonBreakingBlank;
    return text;
}

// `text` wrapped at blanks; the first line starts after `firstUsed` columns, the
// others after `indent` blanks.
std::string Wrap(const std::string& text, std::size_t firstUsed, std::size_t indent) {
    std::istringstream words(text);
    std::string out, word;
    std::size_t used = firstUsed;
    bool lineEmpty = true;
    while (words >> word) {
        if (!lineEmpty && used + 1 + word.size() > kLineWidth) {
            out += '\n';
            out.append(indent, ' ');
            used = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++used;
        }
        out += word;
        used += word.size();
        lineEmpty = false;
    }
    for (char& c : out)
        if (c == kNonBreakingBlank) c = ' ';
    out += '\n';
    return out;
}

}  // namespace

std::string LayOutHelp(const ProgramHelp& help) {
    std::string out = help.usage;
    out += Wrap(help.about, 0, 0);
    if (!help.words.empty()) {
        out += "\nWords:\n";
        std::size_t column = 0;
        for (const HelpWord& w : help.words)
            if (w.words.size() <= kMaxWordColumn) column = std::max(column, w.words.size());
        const std::size_t indent = 2 + column + 2;
        for (const HelpWord& w : help.words) {
            std::string meaning = w.meaning;
            // The default stays on one line: "(default:" and its value are not parted.
            if (!w.byDefault.empty()) meaning += " (default:" + NonBreaking(" " + w.byDefault + ")");
            out.append("  ").append(w.words);
            if (w.words.size() > column) {
                out += '\n';
                out.append(indent, ' ');
            } else {
                out.append(column - w.words.size() + 2, ' ');
            }
            out += Wrap(meaning, indent, indent);
        }
    }
    for (const std::string& note : help.notes) {
        out += '\n';
        out += Wrap(note, 0, 0);
    }
    if (!help.examples.empty()) {
        out += help.examples.size() == 1 ? "\nExample:\n" : "\nExamples:\n";
        for (const std::string& example : help.examples) out.append("  ").append(example).append("\n");
    }
    out.append("\nSee man ").append(help.program).append(".\n");
    return out;
}

}  // namespace quiltor

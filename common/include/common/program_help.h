#pragma once
// The layout every program's --help shares: the usage line as a wrong call prints it,
// what the program is for, its words with their defaults and ranges, one example and
// the manual page.

#include <string>
#include <vector>

namespace quiltor {

struct HelpWord {
    std::string words;    // as typed: "cols=N, rows=N", "hmirror | nohmirror"
    std::string meaning;  // with the range where there is one
    std::string byDefault;  // empty: no default worth saying
};

struct ProgramHelp {
    std::string program;  // as installed, for "See man <program>."
    std::string usage;    // the usage text, line end included, exactly as printed elsewhere
    std::string about;    // two or three sentences, without line ends: wrapped here
    std::vector<HelpWord> words;
    std::vector<std::string> notes;     // paragraphs after the words, wrapped here
    std::vector<std::string> examples;  // command lines, one each
};

// The help text, lines within 80 columns where words allow, ending in a line end.
std::string LayOutHelp(const ProgramHelp& help);

}  // namespace quiltor

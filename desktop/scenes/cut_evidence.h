#pragma once
// What makes a stored cut evidence: the SHA-256 of its bytes, stored beside it when it
// is saved, and the verdict of a later check of the bytes against that hash.

#include <optional>
#include <string>
#include <string_view>

namespace quiltor::desktop {

// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string CutSha256(std::string_view bytes);

enum class CutVerdict {
    Matches,         // the cut's bytes have the stored hash
    Differs,         // they do not: the cut (or the hash) was changed after the save
    NoCut,           // neither cut nor hash: the cut failed when the scene was saved
    NoHash,          // a cut without a hash: a catalogue of a version that stored none
    HashWithoutCut,  // a hash whose cut is gone
};

// Checks a stored cut (nothing: NULL) against its stored hash (nothing: NULL). The
// hash's case does not matter; blanks around it neither.
CutVerdict CheckCut(std::optional<std::string_view> cut, std::optional<std::string_view> hash);

// The verdict for the user: "the cut matches its SHA-256", ...
std::string VerdictText(CutVerdict verdict);

}  // namespace quiltor::desktop

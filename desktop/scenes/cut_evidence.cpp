/*
 * Hashes a cut's bytes with SHA-256 through Qt and compares the result with the stored hash. The
 * outcome is one of five verdicts, each with a sentence the user can read.
 */
#include "scenes/cut_evidence.h"

#include <QCryptographicHash>

namespace quiltor::desktop {

std::string CutSha256(std::string_view bytes) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Hex output from Qt is lower case, which is why CheckCut lowers the stored hash before
    // comparing.
    return hash.result().toHex().toStdString();
}

CutVerdict CheckCut(std::optional<std::string_view> cut, std::optional<std::string_view> hash) {
    // A missing cut decides the verdict before the hash is looked at, so a missing cut never
    // counts as Differs.
    if (!cut) return hash ? CutVerdict::HashWithoutCut : CutVerdict::NoCut;
    if (!hash) return CutVerdict::NoHash;
    // Surrounding blanks are trimmed and letters lowered, so a stored " ABC… " equals a computed
    // "abc…".
    const QByteArray stored = QByteArray(hash->data(), static_cast<qsizetype>(hash->size())).trimmed().toLower();
    return stored.toStdString() == CutSha256(*cut) ? CutVerdict::Matches : CutVerdict::Differs;
}

std::string VerdictText(CutVerdict verdict) {
    switch (verdict) {
        case CutVerdict::Matches: return "the cut matches its SHA-256";
        case CutVerdict::Differs: return "the cut differs from its SHA-256";
        case CutVerdict::NoCut: return "no cut stored: the cut failed when the scene was saved";
        case CutVerdict::NoHash: return "no SHA-256 stored for the cut";
        case CutVerdict::HashWithoutCut: return "a SHA-256 is stored but the cut is missing";
    }
    // Reached only for a value outside the listed enumerators, and then gives an empty text.
    return {};
}

}  // namespace quiltor::desktop

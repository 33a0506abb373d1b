#pragma once
// A catalogue file read back: any SQLite file whose table 'scenes' has the columns a
// save writes, opened read-only. Its scenes fill the list; its cuts are read one at a
// time, when played, verified or reported, so a large catalogue never sits in memory.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "scenes/cut_evidence.h"
#include "scenes/scene_database.h"
#include "scenes/scene_table.h"

namespace quiltor::desktop {

// One scene of a catalogue, without its cut.
struct CatalogueScene {
    long long id = 0;  // the record's id
    SceneRow row;      // cell N numbers the scenes 1, 2, ... in id order
    bool hasCut = false;
};

// One record with its cut and hash (nothing: NULL), valid only while it is visited.
struct CatalogueRecord {
    int number = 0;  // 1, 2, ... in id order, as the list numbers it
    long long id = 0;
    const SceneRow* row = nullptr;
    std::optional<std::string_view> cut;
    std::optional<std::string_view> hash;
};

class CatalogueFile {
public:
    // Refused, with the reason, when the file is not SQLite, holds no table 'scenes' or
    // lacks one of its columns. Catalogues of versions that stored no hash are read,
    // their hashes missing.
    static Result<CatalogueFile> Open(const std::string& path);

    const std::string& Path() const { return path_; }
    bool HasHashes() const { return hasHashes_; }

    // Every scene in id order.
    Result<std::vector<CatalogueScene>> Scenes();
    // The cut of record `id`: nothing when it is NULL; Absent when there is no such record.
    Result<std::optional<std::string>> Cut(long long id);
    // Visits every record in id order with its cut, one at a time.
    Result<void> ForEachRecord(const std::function<void(const CatalogueRecord&)>& visit);

private:
    CatalogueFile(std::string path, SqliteDatabase database, bool hasHashes)
        : path_(std::move(path)), database_(std::move(database)), hasHashes_(hasHashes) {}
    // "SELECT id, scene, ..., duration", then `more`, from every record in id order.
    std::string Select(const std::string& more) const;

    std::string path_;
    SqliteDatabase database_;
    bool hasHashes_ = false;
};

// The check of one record's cut against its hash.
struct CutCheck {
    int number = 0;  // 1, 2, ... in id order, as the list numbers it
    long long id = 0;
    std::string title;
    CutVerdict verdict = CutVerdict::NoCut;
};

// Checks every stored cut of the catalogue against its stored hash, reading the file
// as it is on disk now.
Result<std::vector<CutCheck>> VerifyCatalogue(const std::string& path);

// What Verify tells the user: how many cuts match, then each scene that does not.
std::string VerifyMessage(const std::string& path, const std::vector<CutCheck>& checks);

// A cell's text from a column's value: NULL is empty, whole numbers in decimal, real
// numbers in the shortest form of up to 15 digits with "." (as the list writes them).
std::string CellText(const SqliteStatement& statement, int column);

}  // namespace quiltor::desktop

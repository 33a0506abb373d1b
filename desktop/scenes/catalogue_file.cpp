#include "scenes/catalogue_file.h"

#include <algorithm>
#include <cctype>

#include "common/text.h"

namespace quiltor::desktop {
namespace {

std::string Lower(std::string text) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string CellText(const SqliteStatement& statement, int column) {
    switch (statement.ColumnType(column)) {
        case SQLITE_NULL: return {};
        case SQLITE_INTEGER: return std::to_string(statement.ColumnInteger(column));
        case SQLITE_FLOAT: return FormatDecimal(statement.ColumnReal(column));
        // Text and blob values are copied as bytes. A missing value gives an empty string.
        default: return std::string(statement.ColumnBytes(column).value_or(std::string_view()));
    }
}

Result<CatalogueFile> CatalogueFile::Open(const std::string& path) {
    const auto refused = [&](const std::string& why) {
        return Result<CatalogueFile>::failure(ErrorCode::Refused,
                                              "Can't open \"" + path + "\" as a catalogue: " + why);
    };
    auto database = SqliteDatabase::OpenReadOnly(path);
    if (!database) return refused(database.message());
    // SQLite opens any file; a file that is no database shows at the first read.
    auto columns = database->Prepare("SELECT name FROM pragma_table_info(?1)");
    if (!columns) {
        // SQLITE_NOTADB is checked in both places, because the "not a database" error can surface
        // at prepare or at the first step.
        const int code = sqlite3_extended_errcode(database->handle());
        return refused(code == SQLITE_NOTADB ? "it is not an SQLite file" : columns.message());
    }
    if (Result<void> bound = columns->BindText(1, "scenes"); !bound) return refused(bound.message());
    std::vector<std::string> present;
    for (;;) {
        const Result<bool> row = columns->Step();
        if (!row) {
            const int code = sqlite3_extended_errcode(database->handle());
            return refused(code == SQLITE_NOTADB ? "it is not an SQLite file" : row.message());
        }
        if (!*row) break;
        // Column names are lowered before comparison, so a table made with "Title" still counts as
        // having "title".
        present.push_back(Lower(std::string(columns->ColumnBytes(0).value_or(std::string_view()))));
    }
    if (present.empty()) return refused("it holds no table \"scenes\"");
    std::vector<std::string> missing;
    const std::vector<std::string>& names = ScenesColumnNames();
    // Every column up to and including the video column is required; the hash column after it is
    // optional.
    for (int column = 0; column <= kVideoColumn; ++column)
        if (std::find(present.begin(), present.end(), names[column]) == present.end())
            missing.push_back(Quoted(names[column]));
    if (!missing.empty()) {
        std::string list;
        for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
        return refused("its table \"scenes\" has no column " + list);
    }
    // When the hash column is absent, the catalogue still opens, and ForEachRecord later reads
    // NULL in its place.
    const bool hashes = std::find(present.begin(), present.end(), names[kHashColumn]) != present.end();
    return CatalogueFile(path, std::move(*database), hashes);
}

std::string CatalogueFile::Select(const std::string& more) const {
    // Only the fixed column names go into the text; values are bound.
    const std::vector<std::string>& names = ScenesColumnNames();
    std::string sql = "SELECT ";
    // Column 0 is the id. The same indexes are used for the SceneRow cells, so column k fills cell
    // k.
    for (int column = 0; column <= kColumnDuration; ++column) sql += (column ? ", \"" : "\"") + names[column] + "\"";
    return sql + more + " FROM scenes ORDER BY \"id\"";
}

Result<std::vector<CatalogueScene>> CatalogueFile::Scenes() {
    using Answer = Result<std::vector<CatalogueScene>>;
    // The cut is reported only as IS NOT NULL, so listing never loads the stored videos.
    auto select = database_.Prepare(Select(", \"video\" IS NOT NULL"));
    if (!select) return Answer::failure(select.code(), select.message());
    std::vector<CatalogueScene> scenes;
    for (;;) {
        const Result<bool> row = select->Step();
        if (!row) return Answer::failure(row.code(), row.message());
        if (!*row) break;
        CatalogueScene scene;
        scene.id = select->ColumnInteger(0);
        // Cell N counts positions in id order, not ids, so gaps left by deleted ids still number
        // 1, 2, 3.
        scene.row[kColumnIndex] = std::to_string(scenes.size() + 1);
        for (int column = kColumnScene; column <= kColumnDuration; ++column)
            scene.row[column] = CellText(*select, column);
        // The extra IS NOT NULL column sits right after duration.
        scene.hasCut = select->ColumnInteger(kColumnDuration + 1) != 0;
        scenes.push_back(std::move(scene));
    }
    return scenes;
}

Result<std::optional<std::string>> CatalogueFile::Cut(long long id) {
    using Answer = Result<std::optional<std::string>>;
    auto select = database_.Prepare("SELECT \"video\" FROM scenes WHERE \"id\" = ?1");
    if (!select) return Answer::failure(select.code(), select.message());
    if (Result<void> bound = select->BindInteger(1, id); !bound) return Answer::failure(bound.code(), bound.message());
    const Result<bool> row = select->Step();
    if (!row) return Answer::failure(row.code(), row.message());
    // A scene listed earlier can be gone by now, because the file is read again on each call.
    if (!*row)
        return Answer::failure(ErrorCode::Absent,
                               "\"" + path_ + "\" holds no scene with id " + std::to_string(id) + " any more");
    const std::optional<std::string_view> cut = select->ColumnBytes(0);
    // A NULL video gives an empty optional rather than an error.
    return cut ? std::optional<std::string>(std::string(*cut)) : std::nullopt;
}

Result<void> CatalogueFile::ForEachRecord(const std::function<void(const CatalogueRecord&)>& visit) {
    // Selecting NULL when there is no hash column keeps the column count the same, so the hash
    // read at kHashColumn is simply empty.
    auto select = database_.Prepare(Select(hasHashes_ ? ", \"video\", \"sha256\"" : ", \"video\", NULL"));
    if (!select) return Result<void>::failureOf(select);
    // The row is reused for each record. The pointer to it and the cut and hash views change at
    // the next Step, which is why a record is valid only inside visit.
    SceneRow row;
    for (int number = 1;; ++number) {
        const Result<bool> stepped = select->Step();
        if (!stepped) return Result<void>::failureOf(stepped);
        if (!*stepped) break;
        row[kColumnIndex] = std::to_string(number);
        for (int column = kColumnScene; column <= kColumnDuration; ++column) row[column] = CellText(*select, column);
        CatalogueRecord record;
        record.number = number;
        record.id = select->ColumnInteger(0);
        record.row = &row;
        record.cut = select->ColumnBytes(kVideoColumn);
        record.hash = select->ColumnBytes(kHashColumn);
        visit(record);
    }
    return {};
}

Result<std::vector<CutCheck>> VerifyCatalogue(const std::string& path) {
    using Answer = Result<std::vector<CutCheck>>;
    // The file is opened afresh, so the check sees what is on disk now and not a list loaded
    // earlier.
    auto file = CatalogueFile::Open(path);
    if (!file) return Answer::failure(file.code(), file.message());
    std::vector<CutCheck> checks;
    const Result<void> read = file->ForEachRecord([&](const CatalogueRecord& record) {
        checks.push_back({record.number, record.id, (*record.row)[kColumnTitle], CheckCut(record.cut, record.hash)});
    });
    if (!read) return Answer::failure(read.code(), "Can't read \"" + path + "\": " + read.message());
    return checks;
}

std::string VerifyMessage(const std::string& path, const std::vector<CutCheck>& checks) {
    // A message box with more lines than this is a wall nobody reads.
    constexpr std::size_t kListed = 10;
    const auto scenes = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " scene" : " scenes"); };
    const auto matches = [](const CutCheck& c) { return c.verdict == CutVerdict::Matches; };
    const auto matching = static_cast<std::size_t>(std::count_if(checks.begin(), checks.end(), matches));
    // This test comes first, because with no checks the count of matches would equal the size, and
    // the message would wrongly say every cut matches.
    if (checks.empty()) return "\"" + path + "\" holds no scenes.";
    if (matching == checks.size())
        return "Every cut in \"" + path + "\" matches its SHA-256 (" + scenes(checks.size()) + ").";
    std::string text = "In \"" + path + "\", " + std::to_string(matching) + " of " + scenes(checks.size()) +
                       " have a cut that matches its SHA-256:";
    std::size_t listed = 0;
    for (const CutCheck& check : checks) {
        if (check.verdict == CutVerdict::Matches) continue;
        // For example, with 15 checks of which 2 match, the first 10 failures are listed, and the
        // 11th prints "and 3 more" (15 - 2 - 10). With exactly 10 failures, no "more" line is
        // added.
        if (listed++ == kListed) {
            text += "\nand " + std::to_string(checks.size() - matching - kListed) + " more";
            break;
        }
        text += "\nscene " + std::to_string(check.number);
        if (!check.title.empty()) text += " \"" + check.title + "\"";
        text += ": " + VerdictText(check.verdict);
    }
    return text;
}

}  // namespace quiltor::desktop

#pragma once
// The scenes database file: a small RAII layer over the SQLite C API, the new file
// written under a temporary name, the creating statement, the number rule of the REAL
// columns and the insert of one scene with its cut and the cut's SHA-256, every value
// bound as a parameter.

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/safe_file.h"
#include "scenes/scene_table.h"

namespace quiltor::desktop {

class SqliteStatement;

// One open connection; closed when destroyed.
class SqliteDatabase {
public:
    // Opens or creates the file (links are not followed).
    static Result<SqliteDatabase> Open(const std::string& path);
    // Opens an existing file for reading only: nothing of it can change through this.
    static Result<SqliteDatabase> OpenReadOnly(const std::string& path);

    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    Result<void> Execute(const std::string& sql);
    Result<SqliteStatement> Prepare(const std::string& sql);
    sqlite3* handle() const { return db_; }
    // SQLite's own message for the last failure.
    std::string LastError() const;

private:
    explicit SqliteDatabase(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
};

// One prepared statement; finalized when destroyed. Parameters count from 1, result
// columns from 0, as SQLite counts them.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    Result<void> BindText(int index, std::optional<std::string_view> text);  // nothing binds NULL
    Result<void> BindReal(int index, std::optional<double> value);  // nothing binds NULL
    Result<void> BindBlob(int index, std::optional<std::string_view> bytes);  // nothing binds NULL
    Result<void> BindInteger(int index, long long value);
    // Runs a statement that returns no rows, then resets it for the next use.
    Result<void> Run();

    // The next result row: true when there is one, false at the end.
    Result<bool> Step();
    // Back to before the first row, the bindings kept.
    void Reset();
    // The current row's column: SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT or SQLITE_BLOB.
    int ColumnType(int column) const;
    long long ColumnInteger(int column) const;
    double ColumnReal(int column) const;
    // The bytes of a text or blob column (numbers as SQLite writes them); nothing for NULL.
    // Valid until the next Step or Reset.
    std::optional<std::string_view> ColumnBytes(int column) const;

private:
    friend class SqliteDatabase;
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    Result<void> Check(int code);
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

// A new database file under a temporary name beside `target`, so that the file of that
// name stays as it was until Commit. Destroyed uncommitted, it closes the connection and
// removes the temporary file.
class PendingSceneDatabase {
public:
    static Result<PendingSceneDatabase> Open(const std::string& target);

    SqliteDatabase& Database() { return *database_; }
    const std::string& Target() const { return file_.target(); }
    const std::string& TemporaryPath() const { return file_.temporaryPath(); }
    // Closes the connection (its statements must be gone) and renames the file to the target.
    Result<void> Commit();

private:
    PendingSceneDatabase(PendingFile file, SqliteDatabase database)
        : file_(std::move(file)), database_(std::move(database)) {}
    PendingFile file_;
    std::optional<SqliteDatabase> database_;  // declared last: closed before the file goes
};

// The statement that creates the one table 'scenes'.
std::string CreateScenesStatement();
// The insert of one record; the video is the parameter :Myvideo.
std::string InsertSceneStatement();
// The table's column names in their order: "id", then the columns of cells 1 to 13
// ("scene" ... "duration", so cell column c is name c), "video" and "sha256".
const std::vector<std::string>& ScenesColumnNames();
// Their positions in ScenesColumnNames, which are also their parameters in the insert:
// the parameters follow the columns, without the id.
inline constexpr int kVideoColumn = 14;
inline constexpr int kHashColumn = 15;

// The longest leading decimal number of `text` (leading blanks, sign, digits, fraction,
// exponent; "." as separator whatever the locale); 0 when it does not begin with one.
double LeadingDecimal(std::string_view text);

// A REAL column's value: an empty cell is NULL; else the longest leading number
// ("." as separator whatever the locale), 0 when the text does not begin with one.
std::optional<double> SceneNumber(std::string_view cell);

// Inserts `row` with `video` as its blob and the video's SHA-256 (both NULL without
// one), through a statement of InsertSceneStatement().
Result<void> InsertScene(SqliteStatement& insert, const SceneRow& row, std::optional<std::string_view> video);

}  // namespace quiltor::desktop

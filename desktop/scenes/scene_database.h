#pragma once
// The scenes database file: a small RAII layer over the SQLite C API, the creating
// statement, the number rule of the REAL columns and the insert of one scene, every
// value bound as a parameter.

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "scenes/scene_table.h"

namespace quiltor::desktop {

class SqliteStatement;

// One open connection; closed when destroyed.
class SqliteDatabase {
public:
    // Opens or creates the file (links are not followed).
    static Result<SqliteDatabase> Open(const std::string& path);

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

// One prepared statement; finalized when destroyed. Parameters count from 1.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    Result<void> BindText(int index, std::string_view text);
    Result<void> BindReal(int index, std::optional<double> value);  // nothing binds NULL
    Result<void> BindBlob(int index, std::string_view bytes);
    // Runs a statement that returns no rows, then resets it for the next use.
    Result<void> Run();

private:
    friend class SqliteDatabase;
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    Result<void> Check(int code);
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

// The statement that creates the one table 'scenes'.
std::string CreateScenesStatement();
// The insert of one record; the video is the parameter :Myvideo.
std::string InsertSceneStatement();

// The longest leading decimal number of `text` (leading blanks, sign, digits, fraction,
// exponent; "." as separator whatever the locale); 0 when it does not begin with one.
double LeadingDecimal(std::string_view text);

// A REAL column's value: an empty cell is NULL; else the longest leading number
// ("." as separator whatever the locale), 0 when the text does not begin with one.
std::optional<double> SceneNumber(std::string_view cell);

// Inserts `row` with `video` as its blob, through a statement of InsertSceneStatement().
Result<void> InsertScene(SqliteStatement& insert, const SceneRow& row, std::string_view video);

}  // namespace quiltor::desktop

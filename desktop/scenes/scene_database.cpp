/*
 * Wraps SQLite connections and statements as move-only owners that close or finalize their handle
 * and report failures with SQLite's message. PendingSceneDatabase writes a new scenes database
 * into a temporary file that Commit renames onto the target. kDatabaseColumns fixes the table:
 * CreateScenesStatement, ScenesColumnNames and the insert's parameter numbers all follow its
 * order. InsertScene binds a row's cells as text or, for the four REAL columns, as numbers read by
 * LeadingDecimal, then binds the blob and its hash, and runs the statement, which leaves it reset
 * for the next row.
 */
#include "scenes/scene_database.h"

#include <array>
#include <utility>

#include "common/text.h"
#include "scenes/cut_evidence.h"

namespace quiltor::desktop {
namespace {

// One column's name and declared SQL type, both written as they stand into the creating statement.
struct ColumnDefinition {
    const char* name;
    const char* type;
};

// The hash comes last, after the columns earlier versions wrote, so their readers
// find every column where it was.
constexpr std::array<ColumnDefinition, 16> kDatabaseColumns = {{
    {"id", "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"},
    {"scene", "TEXT"},
    {"priority", "INTEGER NOT NULL"},
    {"date", "TEXT"},
    {"time", "TEXT"},
    {"title", "TEXT"},
    {"location", "TEXT"},
    {"latitude", "REAL"},
    {"longitude", "REAL"},
    {"persons", "TEXT"},
    {"description", "TEXT"},
    {"file", "TEXT"},
    {"position", "REAL"},
    {"duration", "REAL"},
    {"video", "BLOB"},
    {"sha256", "TEXT"},
}};

// A null connection is what sqlite3_open_v2 leaves when it cannot allocate one, hence "out of
// memory".
Result<void> Failure(sqlite3* db) {
    return Result<void>::failure(ErrorCode::SystemError, db ? sqlite3_errmsg(db) : "out of memory");
}

}  // namespace

Result<SqliteDatabase> SqliteDatabase::Open(const std::string& path) {
    sqlite3* db = nullptr;
    // SQLITE_OPEN_NOFOLLOW refuses a path that is a symbolic link.
    const int code =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // Wrapped before the code is checked because the failure message is read from this handle.
    SqliteDatabase opened(db);  // closes a handle that failed to open, too
    if (code != SQLITE_OK) return Result<SqliteDatabase>::failure(ErrorCode::SystemError, opened.LastError());
    // Extended codes make failures finer, for example SQLITE_CONSTRAINT_NOTNULL rather than
    // SQLITE_CONSTRAINT.
    sqlite3_extended_result_codes(db, 1);
    return opened;
}

Result<SqliteDatabase> SqliteDatabase::OpenReadOnly(const std::string& path) {
    sqlite3* db = nullptr;
    // There is no CREATE flag, so a missing file is a failure rather than a new empty database.
    const int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    SqliteDatabase opened(db);
    if (code != SQLITE_OK) return Result<SqliteDatabase>::failure(ErrorCode::SystemError, opened.LastError());
    sqlite3_extended_result_codes(db, 1);
    return opened;
}

// The moved-from object keeps a null handle, so its destructor closes nothing.
SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        // sqlite3_close_v2 defers the close while statements remain unfinalized instead of failing
        // with SQLITE_BUSY.
        if (db_) sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

SqliteDatabase::~SqliteDatabase() {
    if (db_) sqlite3_close_v2(db_);
}

std::string SqliteDatabase::LastError() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }

Result<void> SqliteDatabase::Execute(const std::string& sql) {
    char* message = nullptr;
    // With no callback, any rows the statements return are discarded.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return {};
    // The message sqlite3_exec allocated is preferred; sqlite3_free accepts null, so it is freed
    // either way.
    std::string text = message ? message : LastError();
    sqlite3_free(message);
    return Result<void>::failure(ErrorCode::SystemError, text);
}

Result<SqliteStatement> SqliteDatabase::Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // Only the first statement in `sql` is prepared; since no tail pointer is asked for, any text
    // after it is ignored.
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return Result<SqliteStatement>::failure(ErrorCode::SystemError, LastError());
    }
    return SqliteStatement(db_, statement);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        // The statement held before is finalized first; sqlite3_finalize does nothing with null.
        sqlite3_finalize(statement_);
        db_ = other.db_;
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

// Any code other than SQLITE_OK becomes a failure carrying the connection's message.
Result<void> SqliteStatement::Check(int code) { return code == SQLITE_OK ? Result<void>{} : Failure(db_); }

Result<void> SqliteStatement::BindText(int index, std::optional<std::string_view> text) {
    if (!text) return Check(sqlite3_bind_null(statement_, index));
    // As with blobs, an empty text is still a text: the pointer must not be null.
    return Check(sqlite3_bind_text64(statement_, index, text->empty() ? "" : text->data(), text->size(),
                                     SQLITE_TRANSIENT, SQLITE_UTF8));
}

Result<void> SqliteStatement::BindReal(int index, std::optional<double> value) {
    // An empty optional binds NULL, so a REAL column gets NULL rather than 0.
    return Check(value ? sqlite3_bind_double(statement_, index, *value) : sqlite3_bind_null(statement_, index));
}

Result<void> SqliteStatement::BindBlob(int index, std::optional<std::string_view> bytes) {
    if (!bytes) return Check(sqlite3_bind_null(statement_, index));
    // An empty blob is still a blob, not NULL: sqlite3_bind_blob treats a null pointer as NULL.
    return Check(sqlite3_bind_blob64(statement_, index, bytes->empty() ? "" : bytes->data(), bytes->size(),
                                     SQLITE_TRANSIENT));
}

// SQLITE_ROW also counts as success, so a statement that returns rows runs only its first step.
// The reset and the cleared bindings happen whatever the outcome, so the next use starts with
// every parameter NULL.
Result<void> SqliteStatement::Run() {
    const int code = sqlite3_step(statement_);
    Result<void> result = code == SQLITE_DONE || code == SQLITE_ROW ? Result<void>{} : Failure(db_);
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    return result;
}

Result<void> SqliteStatement::BindInteger(int index, long long value) {
    return Check(sqlite3_bind_int64(statement_, index, value));
}

// Unlike Run, Step neither resets nor clears the bindings; the caller calls Reset to read again.
Result<bool> SqliteStatement::Step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    return Result<bool>::failure(ErrorCode::SystemError, db_ ? sqlite3_errmsg(db_) : "out of memory");
}

void SqliteStatement::Reset() { sqlite3_reset(statement_); }

int SqliteStatement::ColumnType(int column) const { return sqlite3_column_type(statement_, column); }

long long SqliteStatement::ColumnInteger(int column) const { return sqlite3_column_int64(statement_, column); }

double SqliteStatement::ColumnReal(int column) const { return sqlite3_column_double(statement_, column); }

std::optional<std::string_view> SqliteStatement::ColumnBytes(int column) const {
    // Checked first because the blob of a NULL also comes back as a null pointer, which would
    // otherwise read as an empty value.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    // The pointer first, then the size: that is the order SQLite asks for.
    const void* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    // A zero-length text or blob may give a null pointer; it still yields an empty view, so that
    // an empty value stays apart from NULL.
    if (!bytes || size <= 0) return std::string_view();
    return std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

// The pending file is created first, and the connection opens on its temporary path. A failure of
// either step is returned with its own code and message.
Result<PendingSceneDatabase> PendingSceneDatabase::Open(const std::string& target) {
    auto file = PendingFile::Create(target);
    if (!file) return Result<PendingSceneDatabase>::failure(file.code(), file.message());
    auto database = SqliteDatabase::Open(file->temporaryPath());
    if (!database) return Result<PendingSceneDatabase>::failure(database.code(), database.message());
    return PendingSceneDatabase(std::move(*file), std::move(*database));
}

Result<void> PendingSceneDatabase::Commit() {
    // Resetting the optional closes the connection before the rename, so the renamed file holds
    // all of SQLite's writes.
    database_.reset();
    return file_.Commit();
}

std::string CreateScenesStatement() {
    // The table name goes in single quotes and each column name in backticks, with a tab before
    // its type and a comma between columns, for example: CREATE TABLE 'scenes' ( `id`\tINTEGER NOT
    // NULL PRIMARY KEY AUTOINCREMENT,`scene`\tTEXT, and so on, closed by ")".
    std::string sql = "CREATE TABLE 'scenes' ( ";
    for (std::size_t i = 0; i < kDatabaseColumns.size(); ++i) {
        if (i > 0) sql += ',';
        sql += '`';
        sql += kDatabaseColumns[i].name;
        sql += "`\t";
        sql += kDatabaseColumns[i].type;
    }
    sql += ')';
    return sql;
}

std::string InsertSceneStatement() {
    // SQLite numbers a named parameter one above the highest already used, so :Myvideo after ?13
    // becomes parameter 14 (kVideoColumn), and ?15 is the hash.
    return "INSERT INTO scenes (scene, priority, date, time, title, location, latitude, longitude, persons, "
           "description, file, position, duration, video, sha256) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
           "?11, ?12, ?13, :Myvideo, ?15)";
}

const std::vector<std::string>& ScenesColumnNames() {
    // Built on the first call and kept for the rest of the program's run.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const ColumnDefinition& column : kDatabaseColumns) list.emplace_back(column.name);
        return list;
    }();
    return names;
}

std::optional<double> SceneNumber(std::string_view cell) {
    // Only a truly empty cell is NULL; a cell holding blanks or a word stores 0.
    if (cell.empty()) return std::nullopt;
    return LeadingDecimal(cell);
}

double LeadingDecimal(std::string_view cell) {
    // Only a decimal number counts: "nan", "inf" or "0x10" read as 0, as any other word.
    const auto digitAt = [&](std::size_t i) { return i < cell.size() && cell[i] >= '0' && cell[i] <= '9'; };
    std::size_t i = 0;
    while (i < cell.size() && (cell[i] == ' ' || cell[i] == '\t' || cell[i] == '\n' || cell[i] == '\r')) ++i;
    const std::size_t start = i;
    if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) ++i;
    bool digits = false;
    while (digitAt(i)) ++i, digits = true;
    if (i < cell.size() && cell[i] == '.') {
        ++i;
        while (digitAt(i)) ++i, digits = true;
    }
    // A sign or point with no digits, such as "-" or ".", reads as 0.
    if (!digits) return 0;
    // An exponent is taken only when digits follow it: "2e" and "2e+" read as 2, with the 'e' left
    // out.
    if (i < cell.size() && (cell[i] == 'e' || cell[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < cell.size() && (cell[e] == '+' || cell[e] == '-')) ++e;
        if (digitAt(e)) {
            while (digitAt(e)) ++e;
            i = e;
        }
    }
    // The parsed slice runs from the sign to the last accepted character: for " -1.5e3kg" that is
    // "-1.5e3", which gives -1500.
    return ParseLeadingDouble(cell.substr(start, i - start));
}

Result<void> InsertScene(SqliteStatement& insert, const SceneRow& row, std::optional<std::string_view> video) {
    // The cell column numbers are also the insert's parameter numbers, since the parameters follow
    // the table's columns without the id.
    for (int column = kColumnScene; column <= kColumnDuration; ++column) {
        const bool real = column == kColumnLatitude || column == kColumnLongitude || column == kColumnPosition ||
                          column == kColumnDuration;
        const Result<void> bound = real ? insert.BindReal(column, SceneNumber(row[column]))
                                        : insert.BindText(column, row[column]);
        // The first binding that fails stops the insert before anything runs.
        if (!bound) return bound;
    }
    if (Result<void> bound = insert.BindBlob(kVideoColumn, video); !bound) return bound;
    // The hash is taken over the same bytes that are bound, so an empty cut still gets a hash
    // while a missing cut gets NULL.
    const std::optional<std::string> hash = video ? std::optional<std::string>(CutSha256(*video)) : std::nullopt;
    if (Result<void> bound = insert.BindText(kHashColumn, hash); !bound) return bound;
    return insert.Run();
}

}  // namespace quiltor::desktop

#include "services/sql/sqlite_database.h"

#include "core/json_text.h"
#include "services/sql/rows_json.h"

#include <sqlite3.h>

#include <charconv>
#include <limits>
#include <utility>

namespace kemra::services::sql {

namespace {

// Owner of one prepared statement while it runs: afterwards it goes back to
// the connection's cache when it may be kept, else it is finalized.
class Statement {
public:
    Statement(sqlite3_stmt* statement, StatementCache* cache, std::string_view sql)
        : m_statement(statement)
        , m_cache(cache)
        , m_sql(sql)
    {
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement()
    {
        if (m_cache)
            m_cache->give_back(m_sql, m_statement);
        else
            sqlite3_finalize(m_statement);
    }

    sqlite3_stmt* get() const { return m_statement; }

private:
    sqlite3_stmt* m_statement;
    StatementCache* m_cache;
    std::string_view m_sql;
};

// Whether nothing but blanks and semicolons follows a statement.
bool only_separators(std::string_view rest)
{
    return rest.find_first_not_of(" \t\r\n;") == std::string_view::npos;
}

// ATTACH (and VACUUM INTO, which attaches its target) would let the page
// create or fill a file anywhere, outside the data folder that load() keeps it
// in. Plain VACUUM attaches a temporary database named "", which stays
// allowed; a file name bound as a parameter arrives as NULL and is refused.
int refuse_attached_files(void*, int action, const char* file, const char*, const char*, const char*)
{
    if (action == SQLITE_ATTACH && !(file && *file == '\0'))
        return SQLITE_DENY;
    return SQLITE_OK;
}

Error database_error(const char* what, sqlite3* db)
{
    // Only ATTACH is ever denied, so a refusal names it rather than SQLite's
    // bare "not authorized".
    if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_AUTH)
        return Error::format("{}: {}", what, ATTACH_REFUSED);
    return Error::format("{}: {} (code {})", what, sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

// Prepares the next statement of `rest` and moves `rest` past it. An empty
// statement (only blanks or comments) comes back as nullptr.
Result<sqlite3_stmt*> prepare_next(sqlite3* db, std::string_view& rest)
{
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (rest.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return Error { "SQL prepare failed: statement text too long" };
    int code = sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &statement, &tail);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement);
        return database_error("SQL prepare failed", db);
    }
    rest.remove_prefix(static_cast<std::size_t>(tail - rest.data()));
    return statement;
}

Result<std::size_t> value_index(const char* name, int position)
{
    if (!name)
        return static_cast<std::size_t>(position - 1);
    std::string_view text(name);
    if ((text.front() == '$' || text.front() == '?') && text.size() > 1) {
        std::size_t number = 0;
        auto digits = text.substr(1);
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc {} && end == digits.data() + digits.size() && number > 0)
            return number - 1;
    }
    return Error::format("SQL bind failed: unsupported parameter `{}`; use $1, $2 ... or ?", text);
}

int bind_one(sqlite3_stmt* statement, int position, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return sqlite3_bind_null(statement, position);
    case Json::value_t::boolean:
        return sqlite3_bind_int(statement, position, value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
        return sqlite3_bind_int64(statement, position, value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return sqlite3_bind_int64(statement, position, static_cast<std::int64_t>(number));
        return sqlite3_bind_double(statement, position, static_cast<double>(number));
    }
    case Json::value_t::number_float:
        return sqlite3_bind_double(statement, position, value.get<double>());
    case Json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        return sqlite3_bind_text64(statement, position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary: {
        auto text = value.dump();
        return sqlite3_bind_text64(statement, position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
    return sqlite3_bind_null(statement, position);
}

}

Result<void> bind_values(sqlite3_stmt* statement, const Json& values)
{
    if (!values.is_array())
        return Error { "SQL bind failed: values must be a list" };
    int count = sqlite3_bind_parameter_count(statement);
    for (int position = 1; position <= count; ++position) {
        auto index = KEMRA_TRY(value_index(sqlite3_bind_parameter_name(statement, position), position));
        if (index >= values.size())
            return Error::format("SQL bind failed: no value for parameter {} ({} given)", index + 1, values.size());
        if (bind_one(statement, position, values[index]) != SQLITE_OK)
            return database_error("SQL bind failed", sqlite3_db_handle(statement));
    }
    return {};
}

Result<SqliteDatabase> SqliteDatabase::open(const std::filesystem::path& file, std::chrono::milliseconds busy_timeout)
{
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
        nullptr);
    if (code != SQLITE_OK) {
        auto error = db ? Error::format("SQL open failed: {} (code {})", sqlite3_errmsg(db), code)
                        : Error { "SQL open failed: out of memory" };
        sqlite3_close_v2(db);
        return error;
    }
    SqliteDatabase database(db);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_set_authorizer(db, refuse_attached_files, nullptr);
    sqlite3_busy_timeout(db, static_cast<int>(busy_timeout.count()));
    // WAL lets the page read while native writers write; a file system that
    // cannot hold it keeps the rollback journal, which still works.
    (void)database.execute("PRAGMA journal_mode=WAL", Json::array());
    return database;
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_statements(std::move(other.m_statements))
{
}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept
{
    if (this != &other) {
        m_statements.clear();
        sqlite3_close_v2(m_db);
        m_db = std::exchange(other.m_db, nullptr);
        m_statements = std::move(other.m_statements);
    }
    return *this;
}

SqliteDatabase::~SqliteDatabase()
{
    m_statements.clear();
    sqlite3_close_v2(m_db);
}

Result<ExecuteOutcome> SqliteDatabase::execute(std::string_view sql, const Json& values)
{
    ExecuteOutcome outcome;
    auto run = [&](sqlite3_stmt* statement) -> Result<void> {
        KEMRA_TRY(bind_values(statement, values));
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (code != SQLITE_DONE)
            return database_error("SQL execute failed", m_db);
        outcome.rows_affected = sqlite3_stmt_readonly(statement) ? 0 : sqlite3_changes64(m_db);
        return {};
    };
    if (auto* cached = m_statements.take(sql)) {
        Statement statement(cached, &m_statements, sql);
        KEMRA_TRY(run(statement.get()));
    } else {
        std::string_view rest = sql;
        bool first = true;
        while (!rest.empty()) {
            auto* raw = KEMRA_TRY(prepare_next(m_db, rest));
            if (!raw)
                break;
            // Only a text of one statement is kept: the statements of a longer
            // one may depend on what the earlier ones did to the schema.
            bool single = first && only_separators(rest);
            first = false;
            Statement statement(raw, single ? &m_statements : nullptr, sql);
            KEMRA_TRY(run(statement.get()));
        }
    }
    outcome.last_insert_id = sqlite3_last_insert_rowid(m_db);
    return outcome;
}

Result<Json> SqliteDatabase::select(std::string_view sql, const Json& values)
{
    sqlite3_stmt* raw = m_statements.take(sql);
    if (!raw) {
        std::string_view rest = sql;
        raw = KEMRA_TRY(prepare_next(m_db, rest));
        if (!raw)
            return Json::array();
        auto extra = prepare_next(m_db, rest);
        if (!extra || extra.value()) {
            sqlite3_finalize(raw);
            if (!extra)
                return extra.release_error();
            sqlite3_finalize(extra.value());
            return Error { "SQL select failed: the text holds more than one statement" };
        }
    }
    Statement statement(raw, &m_statements, sql);
    KEMRA_TRY(bind_values(statement.get(), values));

    // The columns are read after the first step: a schema changed since the
    // statement was prepared makes SQLite prepare it again, with the columns of now.
    RowsJson rows;
    int code;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW)
        rows.add_row(statement.get());
    if (code != SQLITE_DONE)
        return database_error("SQL select failed", m_db);
    return json_text(rows.finish());
}

bool SqliteDatabase::in_transaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

bool SqliteDatabase::release_cache_above(std::size_t kept_bytes)
{
    int used = 0;
    int highwater = 0;
    if (!m_db || sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_USED, &used, &highwater, 0) != SQLITE_OK)
        return false;
    if (used < 0 || static_cast<std::size_t>(used) <= kept_bytes)
        return false;
    return sqlite3_db_release_memory(m_db) == SQLITE_OK;
}

}

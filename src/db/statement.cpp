/*
 * Wraps the SQLite calls of a prepared statement, from prepare() through binding and stepping to
 * finalising. The bind calls return nothing and hand their status to note_bind(), so a caller
 * binds all values first and learns of a failure from step() or run(). The database handle is
 * borrowed: it serves for error texts and change counts and is not closed here.
 */
#include "db/statement.h"

#include "db/connection.h"

namespace kemra::db {

Statement::~Statement()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        if (m_statement)
            sqlite3_finalize(m_statement);
        m_db = std::exchange(other.m_db, nullptr);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_bind_status = std::exchange(other.m_bind_status, SQLITE_OK);
    }
    return *this;
}

Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    int status = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (status != SQLITE_OK) {
        if (statement)
            sqlite3_finalize(statement);
        return Error { error_text(db) };
    }
    // SQLite reports success with no statement for text that holds only spaces or comments.
    if (!statement)
        return Error { "statement is empty" };
    return Statement(db, statement);
}

void Statement::note_bind(int status)
{
    if (status != SQLITE_OK && m_bind_status == SQLITE_OK)
        m_bind_status = status;
}

void Statement::bind_null(int index)
{
    note_bind(sqlite3_bind_null(m_statement, index));
}

void Statement::bind(int index, std::int64_t value)
{
    note_bind(sqlite3_bind_int64(m_statement, index, value));
}

void Statement::bind(int index, double value)
{
    note_bind(sqlite3_bind_double(m_statement, index, value));
}

void Statement::bind(int index, std::string_view text)
{
    // A null data pointer, as in a default std::string_view, binds NULL rather than an empty text.
    note_bind(sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

Result<bool> Statement::step()
{
    if (m_bind_status != SQLITE_OK) {
        int status = std::exchange(m_bind_status, SQLITE_OK);
        sqlite3_reset(m_statement);
        return Error { sqlite3_errstr(status) };
    }
    int status = sqlite3_step(m_statement);
    if (status == SQLITE_ROW)
        return true;
    if (status == SQLITE_DONE)
        return false;
    // Copied before the reset, since later calls on the connection may replace its error text.
    std::string message = error_text(m_db);
    sqlite3_reset(m_statement);
    return Error { std::move(message) };
}

Result<void> Statement::run()
{
    // A failed step() has already reset the statement, so the early return leaves none running.
    while (KEMRA_TRY(step())) { }
    sqlite3_reset(m_statement);
    return {};
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
}

void Statement::clear_bindings()
{
    sqlite3_clear_bindings(m_statement);
}

std::string Statement::column_text(int column) const
{
    auto text = sqlite3_column_text(m_statement, column);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
}

}

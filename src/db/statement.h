#pragma once

#include "core/result.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kemra::db {

// One prepared statement, finalised when dropped. Texts are bound without a
// copy: they must stay alive until the next step() or reset(). The first
// failed bind is kept and answered by the next step().
class Statement {
public:
    Statement() = default;
    ~Statement();

    Statement(Statement&& other) noexcept
        : m_db(std::exchange(other.m_db, nullptr))
        , m_statement(std::exchange(other.m_statement, nullptr))
        , m_bind_status(std::exchange(other.m_bind_status, SQLITE_OK))
    {
    }
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    static Result<Statement> prepare(sqlite3* db, std::string_view sql);

    sqlite3_stmt* handle() const { return m_statement; }
    int parameter_count() const { return sqlite3_bind_parameter_count(m_statement); }

    // Parameters count from 1, as in SQL's ?1.
    void bind_null(int index);
    void bind(int index, std::int64_t value);
    void bind(int index, std::int32_t value) { bind(index, static_cast<std::int64_t>(value)); }
    void bind(int index, double value);
    void bind(int index, std::string_view text);
    void bind(int index, const std::string& text) { bind(index, std::string_view(text)); }
    void bind(int index, const char* text) { bind(index, std::string_view(text)); }
    void bind(int index, bool value) { bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
    // A text SQLite copies, for values that do not outlive the call.
    void bind_copy(int index, std::string_view text);
    template <typename T>
    void bind(int index, const std::optional<T>& value)
    {
        if (value)
            bind(index, *value);
        else
            bind_null(index);
    }

    // Binds the values to ?1, ?2, ... in order.
    template <typename... Values>
    void bind_all(const Values&... values)
    {
        int index = 0;
        (bind(++index, values), ...);
    }

    // One step: true when a row is ready, false when the statement is done.
    Result<bool> step();
    // Steps until done, then resets the statement for the next run with its bindings kept.
    Result<void> run();
    void reset();
    void clear_bindings();

    bool column_is_null(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    std::int64_t column_int64(int column) const { return sqlite3_column_int64(m_statement, column); }
    double column_double(int column) const { return sqlite3_column_double(m_statement, column); }
    std::string column_text(int column) const;

    // Rows changed by the last completed step of any statement of the connection.
    int changes() const { return sqlite3_changes(m_db); }

private:
    Statement(sqlite3* db, sqlite3_stmt* statement)
        : m_db(db)
        , m_statement(statement)
    {
    }
    void note_bind(int status);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    int m_bind_status = SQLITE_OK;
};

}

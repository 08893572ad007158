#pragma once

#include "core/result.h"
#include "db/connection.h"
#include "logo_cache/logo_cache_state.h"

#include <type_traits>

namespace kemra::logo_cache {

inline constexpr const char* OPEN_DB_FAILED = "Failed to open logo cache SQLite database";
inline constexpr const char* CREATE_DIR_FAILED = "Failed to create logo cache directory";
inline constexpr const char* SCHEMA_FAILED = "Failed to initialize logo cache SQLite schema";
inline constexpr const char* WRITER_START_FAILED = "Failed to start the logo cache writer";
inline constexpr const char* WAL_FAILED = "Failed to switch the logo cache database to WAL";

// A connection of its own for one operation, with the state's busy time-out
// and normal syncing, on a file in WAL mode: a file that cannot be switched,
// even after the state's retries on a busy database, is an open failure.
Result<db::Connection> open_logo_cache_db(const LogoCacheState& state);

// Creates the folder, the database and its schema when missing, then opens the
// shared read connection and starts the row writer. Idempotent; one caller at
// a time does the work and the others wait for it. A full initialisation
// replaces the connections and the writer, which may hold a file that was removed.
Result<void> init_logo_cache_db(LogoCacheState& state);

// Hands the change to the row writer and waits until it is committed: the row
// is readable when this answers success.
Result<void> write_logo_row(LogoCacheState& state, LogoRowChange change);

// The shared read connection, handed to one caller at a time.
class SharedLogoDb {
public:
    explicit SharedLogoDb(SharedLogoConnection& shared)
        : m_shared(shared)
    {
    }
    // `sql` prepared on the shared connection (once), reset and without bindings.
    // `sql` must outlive the state: a literal.
    Result<db::Statement*> statement(const char* sql);

private:
    SharedLogoConnection& m_shared;
};

// Runs work(SharedLogoDb&) under the shared connection's lock, opening the
// connection first when none is open; answers what `work` answers.
template <typename Work>
auto with_shared_logo_db(LogoCacheState& state, Work&& work) -> std::invoke_result_t<Work, SharedLogoDb&>
{
    std::lock_guard lock(state.shared.mutex);
    if (!state.shared.connection) {
        auto opened = open_logo_cache_db(state);
        if (!opened)
            return opened.release_error();
        state.shared.connection = opened.release_value();
    }
    SharedLogoDb db(state.shared);
    return work(db);
}

}

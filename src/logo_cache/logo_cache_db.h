#pragma once

#include "core/result.h"
#include "db/connection.h"
#include "logo_cache/logo_cache_state.h"

namespace kemra::logo_cache {

inline constexpr const char* OPEN_DB_FAILED = "Failed to open logo cache SQLite database";
inline constexpr const char* CREATE_DIR_FAILED = "Failed to create logo cache directory";
inline constexpr const char* SCHEMA_FAILED = "Failed to initialize logo cache SQLite schema";

// A connection of its own for one operation, in WAL mode with a 5 s busy
// time-out and normal syncing (any pragma may fail; the connection is used regardless).
Result<db::Connection> open_logo_cache_db(const LogoCacheState& state);

// Creates the folder, the database and its schema when missing. Idempotent.
Result<void> init_logo_cache_db(LogoCacheState& state);

}

#pragma once

#include "core/result.h"
#include "db/pool.h"

namespace kemra::shell {
class AppHandle;
}

namespace kemra::db {

inline constexpr const char* GET_CONNECTION_FAILED = "Failed to get database connection: {}";
inline constexpr const char* DATABASE_NOT_READY = "the library database is not open yet";

// A pooled connection to kemra.db, from the pool that the DVR state holds.
Result<PooledConnection> get_connection(shell::AppHandle& app);

}

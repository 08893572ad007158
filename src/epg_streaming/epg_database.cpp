#include "epg_streaming/epg_database.h"

#include "core/log.h"

#include <algorithm>
#include <cctype>

namespace kemra::epg_streaming {

std::mutex& epg_write_lock()
{
    static std::mutex lock;
    return lock;
}

bool is_db_busy_error(const Error& error)
{
    std::string lower = error.message;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("database is locked") != std::string::npos || lower.find("busy") != std::string::npos;
}

Result<db::PooledConnection> epg_connection(const dvr::DvrDatabase& database)
{
    auto connection = database.get_connection();
    if (!connection) {
        // The caller sees the bare text, which no retry takes for "busy"; the
        // log tells a time-out from a connection that failed to open.
        log::logger("kemra::epg_streaming")->warn("{}", connection.error().message);
        return Error { GET_CONNECTION_FAILED };
    }
    return connection;
}

void rollback_if_open(sqlite3* handle)
{
    if (sqlite3_get_autocommit(handle) == 0)
        (void)sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

}

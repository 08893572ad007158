#include "db/connection.h"

namespace kemra::db {

Result<Connection> Connection::open(const std::filesystem::path& path, int flags)
{
    sqlite3* handle = nullptr;
    int status = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    Connection connection(handle);
    if (status != SQLITE_OK) {
        // Without a handle SQLite could not even allocate one; its code text is all there is.
        return Error { handle ? error_text(handle) : std::string(sqlite3_errstr(status)) };
    }
    sqlite3_extended_result_codes(handle, 1);
    return connection;
}

void Connection::close()
{
    if (m_handle) {
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
    }
}

namespace {

// A damaged file must be told apart from another database's damage, so its
// error names the file; a database without a file (in memory) has no name.
std::string with_damaged_file(sqlite3* handle, int code, std::string message)
{
    int primary = code & 0xff;
    if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB)
        return message;
    const char* file = sqlite3_db_filename(handle, "main");
    if (!file || !*file)
        return message;
    return message + " (" + file + ")";
}

}

std::string error_text(sqlite3* handle)
{
    const char* message = sqlite3_errmsg(handle);
    return with_damaged_file(handle, sqlite3_extended_errcode(handle), message ? message : "unknown SQLite error");
}

Result<void> exec(sqlite3* handle, std::string_view sql)
{
    char* message = nullptr;
    std::string text(sql);
    int status = sqlite3_exec(handle, text.c_str(), nullptr, nullptr, &message);
    if (status != SQLITE_OK) {
        std::string error = message ? message : sqlite3_errstr(status);
        sqlite3_free(message);
        return Error { with_damaged_file(handle, status, std::move(error)) };
    }
    return {};
}

}

#pragma once

#include "core/result.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace kemra::db {

// The owner of one sqlite3 handle; closes it when dropped.
class Connection {
public:
    Connection() = default;
    explicit Connection(sqlite3* handle)
        : m_handle(handle)
    {
    }
    ~Connection() { close(); }

    Connection(Connection&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr))
    {
    }
    Connection& operator=(Connection&& other) noexcept
    {
        if (this != &other) {
            close();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    static Result<Connection> open(const std::filesystem::path& path, int flags);

    sqlite3* handle() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    void close();

    sqlite3* m_handle = nullptr;
};

// SQLite's message for the last failed call on this connection; a damaged
// file's message ends with the file's path in parentheses.
std::string error_text(sqlite3* handle);

// Runs one or more statements that answer no rows the caller needs.
Result<void> exec(sqlite3* handle, std::string_view sql);

}

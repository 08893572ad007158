#pragma once

#include "core/json.h"
#include "core/result.h"
#include "services/serial_worker.h"
#include "services/sql/sqlite_database.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace kemra::services::sql {

using Answer = std::function<void(Result<Json>)>;

// One SQLite connection with the one thread that uses it: work posted here
// runs in the order it was posted. Opening happens on that thread too.
class SqlConnection {
public:
    // A page cache grown large is handed back once the connection has had no
    // work for `idle_release`.
    explicit SqlConnection(std::filesystem::path file, std::chrono::milliseconds idle_release = std::chrono::seconds(3));
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Runs `work` on the connection's thread and answers its result, or the
    // error that kept the connection from opening (or the note that it closed).
    void run(std::function<Result<Json>(SqliteDatabase&)> work, Answer answer);
    // Rolls back an open transaction, closes the database and ends the thread
    // after what is queued; then `done` runs on that thread.
    void close(std::function<void()> done);
    bool finished() const { return m_worker.finished(); }

private:
    std::filesystem::path m_file;
    // Touched only on the worker thread.
    std::optional<SqliteDatabase> m_db;
    std::optional<Error> m_open_error;
    // Last member: it stops and joins before the others go.
    SerialWorker m_worker;
};

}

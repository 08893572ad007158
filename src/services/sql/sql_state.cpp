/*
 * Keeps the loaded databases by name, each with a main connection and one more connection per open
 * transaction. A call looks up its connection under m_mutex and queues the work there; work and
 * answer then run on that connection's thread, which takes the mutex again when a failure or the
 * end of a transaction changes the tables. A connection taken out of use is closed and parked in
 * m_retired until its thread has ended, because destroying it earlier would mean waiting for that
 * thread. A name has to be loaded before statements or begin() can use it.
 */
#include "services/sql/sql_state.h"

#include "core/log.h"
#include "core/nul_byte.h"
#include "core/path_within.h"
#include "shell/dispatcher.h"

#include <atomic>

namespace kemra::services::sql {

namespace {

constexpr std::string_view SCHEME = "sqlite:";

Json execute_answer(const ExecuteOutcome& outcome)
{
    return Json { { "rowsAffected", outcome.rows_affected }, { "lastInsertId", outcome.last_insert_id } };
}

// The connection's work under the dispatcher's catch-all: an exception it lets
// out answers the call's failure and leaves the connection's thread running.
std::function<Result<Json>(SqliteDatabase&)> guarded(
    const std::string& command, std::function<Result<Json>(SqliteDatabase&)> work)
{
    return [command, work = std::move(work)](SqliteDatabase& sqlite) {
        return shell::run_guarded(command, [&] { return work(sqlite); });
    };
}

// Statements of a transaction run only while it is still open: a statement
// queued behind its commit must not slip through outside of it.
Result<void> still_open(SqliteDatabase& db, std::uint64_t transaction)
{
    if (!db.in_transaction())
        return Error::format("SQL failed: transaction {} is no longer open", transaction);
    return {};
}

}

SqlState::SqlState(std::filesystem::path data_folder)
    : m_data_folder(std::move(data_folder))
{
}

// Closing rolls back transactions left open. The handles are cleared under the lock, so an answer
// that runs late finds none and retires nothing more.
SqlState::~SqlState()
{
    std::vector<std::shared_ptr<SqlConnection>> connections;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [name, handle] : m_handles) {
            for (auto& [id, connection] : handle.transactions)
                retire(connection);
            retire(handle.main);
        }
        m_handles.clear();
        connections.swap(m_retired);
    }
    // Joins each connection's thread; their last jobs may still take the lock.
    connections.clear();
}

// With a data folder /data, `sqlite:notes.db` and `notes.db` both give /data/notes.db, while
// `sqlite:../notes.db` is refused. An absolute path replaces the folder when joined, so the check
// decides on it as well. The file need not exist yet, as weakly_canonical accepts missing parts.
Result<std::filesystem::path> SqlState::resolve(const std::string& db) const
{
    KEMRA_TRY(refuse_nul_byte(db, "path"));
    std::string_view name(db);
    if (name.starts_with(SCHEME))
        name.remove_prefix(SCHEME.size());
    if (name.empty())
        return Error::format("SQL load failed: no database named in `{}`", db);
    std::error_code error;
    auto folder = std::filesystem::weakly_canonical(m_data_folder, error);
    if (error)
        return Error::format("SQL load failed: data folder unavailable: {}", error.message());
    // Symbolic links and ".." are resolved before the check.
    auto file = std::filesystem::weakly_canonical(folder / std::filesystem::path(name), error);
    if (error || file == folder || !is_within(file, folder))
        return Error::format("SQL load failed: `{}` is outside the data folder", db);
    return file;
}

// Answers the name itself once the connection has opened; loading a loaded name again reuses its
// connection. The key is the name as given, so one file under two spellings gets two handles.
void SqlState::load(const std::string& command, const std::string& db, Answer answer)
{
    std::lock_guard lock(m_mutex);
    reap();
    auto found = m_handles.find(db);
    if (found == m_handles.end()) {
        auto file = resolve(db);
        if (!file) {
            answer(file.release_error());
            return;
        }
        // The file opens on the new connection's own thread, so a failure to open shows up only in
        // the answer below.
        found = m_handles.emplace(db, Handle { std::make_shared<SqlConnection>(file.release_value()), {} }).first;
    }
    auto connection = found->second.main;
    connection->run(guarded(command, [db](SqliteDatabase&) -> Result<Json> { return db; }),
        [this, db, connection, answer = std::move(answer)](Result<Json> result) {
            if (!result) {
                // A database that did not open is forgotten, so a later load tries again.
                std::lock_guard lock(m_mutex);
                // By now the name may have been closed and loaded again; comparing connections
                // keeps a late failure from removing the newer one.
                auto handle = m_handles.find(db);
                if (handle != m_handles.end() && handle->second.main == connection) {
                    retire(connection);
                    m_handles.erase(handle);
                }
            }
            answer(std::move(result));
        });
}

// Call with m_mutex held. Connections found here still accept work, because retiring one and
// removing it from its handle happen under the same lock; otherwise run() would answer inside the
// caller while the mutex is held.
Result<std::shared_ptr<SqlConnection>> SqlState::connection_for(
    const std::string& db, std::optional<std::uint64_t> transaction)
{
    auto found = m_handles.find(db);
    if (found == m_handles.end())
        return Error::format("SQL failed: database `{}` is not loaded", db);
    if (!transaction)
        return found->second.main;
    auto pinned = found->second.transactions.find(*transaction);
    if (pinned == found->second.transactions.end())
        return Error::format("SQL failed: transaction {} is not open", *transaction);
    return pinned->second;
}

void SqlState::run_statement(const std::string& command, const std::string& db, std::optional<std::uint64_t> transaction,
    std::function<Result<Json>(SqliteDatabase&)> work, Answer answer)
{
    std::lock_guard lock(m_mutex);
    auto connection = connection_for(db, transaction);
    if (!connection) {
        answer(connection.release_error());
        return;
    }
    auto statement = [work = std::move(work), transaction](SqliteDatabase& sqlite) -> Result<Json> {
        // Checked on the connection's thread just before the work, since a COMMIT queued earlier
        // may run after the lookup above.
        if (transaction)
            KEMRA_TRY(still_open(sqlite, *transaction));
        auto outcome = work(sqlite);
        if (!outcome)
            log::logger("kemra::shell::sql")->debug("{}", outcome.error().message);
        return outcome;
    };
    connection.value()->run(guarded(command, std::move(statement)), std::move(answer));
}

void SqlState::execute(const std::string& command, const std::string& db, std::string query, Json values,
    std::optional<std::uint64_t> transaction, Answer answer)
{
    run_statement(
        command, db, transaction,
        [query = std::move(query), values = std::move(values)](SqliteDatabase& sqlite) -> Result<Json> {
            auto outcome = sqlite.execute(query, values);
            if (!outcome)
                return outcome.release_error();
            return execute_answer(outcome.value());
        },
        std::move(answer));
}

void SqlState::select(const std::string& command, const std::string& db, std::string query, Json values,
    std::optional<std::uint64_t> transaction, Answer answer)
{
    run_statement(
        command, db, transaction,
        [query = std::move(query), values = std::move(values)](SqliteDatabase& sqlite) -> Result<Json> {
            return sqlite.select(query, values);
        },
        std::move(answer));
}

// Each transaction gets a connection of its own, so statements sent without its id stay outside
// it. The id is registered before BEGIN runs, and the page learns it from the answer, which is the
// id itself.
void SqlState::begin(const std::string& command, const std::string& db, Answer answer)
{
    std::lock_guard lock(m_mutex);
    reap();
    auto found = m_handles.find(db);
    if (found == m_handles.end()) {
        answer(Error::format("SQL failed: database `{}` is not loaded", db));
        return;
    }
    auto file = resolve(db);
    if (!file) {
        answer(file.release_error());
        return;
    }
    auto id = m_next_transaction++;
    auto connection = std::make_shared<SqlConnection>(file.release_value());
    found->second.transactions.emplace(id, connection);
    // IMMEDIATE takes the write lock at once: a transaction that began reading
    // could otherwise fail with "busy" when its first write needs the lock.
    auto begin = [id](SqliteDatabase& sqlite) -> Result<Json> {
        KEMRA_TRY(sqlite.execute("BEGIN IMMEDIATE", Json::array()));
        return id;
    };
    connection->run(guarded(command, std::move(begin)),
        [this, db, id, answer = std::move(answer)](Result<Json> result) {
            if (!result) {
                std::lock_guard lock(m_mutex);
                // Looked up again rather than kept as an iterator: the database may have been
                // closed while BEGIN waited for the write lock.
                if (auto handle = m_handles.find(db); handle != m_handles.end()) {
                    if (auto pinned = handle->second.transactions.find(id); pinned != handle->second.transactions.end()) {
                        retire(pinned->second);
                        handle->second.transactions.erase(pinned);
                    }
                }
            }
            answer(std::move(result));
        });
}

void SqlState::commit(const std::string& command, const std::string& db, std::uint64_t transaction, Answer answer)
{
    end_transaction(command, db, transaction, "COMMIT", std::move(answer));
}

void SqlState::rollback(const std::string& command, const std::string& db, std::uint64_t transaction, Answer answer)
{
    end_transaction(command, db, transaction, "ROLLBACK", std::move(answer));
}

// Runs COMMIT or ROLLBACK on the transaction's connection, then retires that connection unless the
// transaction is still open. Rolling back a transaction SQLite has already ended succeeds with
// null, since nothing is left to undo.
void SqlState::end_transaction(
    const std::string& command, const std::string& db, std::uint64_t transaction, const char* statement, Answer answer)
{
    std::lock_guard lock(m_mutex);
    auto connection = connection_for(db, transaction);
    if (!connection) {
        answer(connection.release_error());
        return;
    }
    bool is_commit = std::string_view(statement) == "COMMIT";
    // A failed COMMIT (a busy database) leaves the transaction open for a retry
    // or a rollback; every other outcome ends it.
    auto kept_open = std::make_shared<bool>(false);
    auto end = [statement, transaction, is_commit, kept_open](SqliteDatabase& sqlite) -> Result<Json> {
        if (!sqlite.in_transaction()) {
            // SQLite rolled it back itself after an error: a commit must not
            // report success for writes that are gone.
            if (is_commit)
                return Error::format("SQL failed: transaction {} is no longer open", transaction);
            return Json {};
        }
        auto done = sqlite.execute(statement, Json::array());
        *kept_open = !done && sqlite.in_transaction();
        if (!done)
            return done.release_error();
        return Json {};
    };
    connection.value()->run(guarded(command, std::move(end)),
        [this, db, transaction, kept_open, answer = std::move(answer)](Result<Json> result) {
            // The work sets `kept_open` before this answer runs on the same thread. It stays false
            // when the file did not open and the work never ran, so that connection is retired
            // too.
            if (!*kept_open) {
                std::lock_guard lock(m_mutex);
                if (auto handle = m_handles.find(db); handle != m_handles.end()) {
                    if (auto pinned = handle->second.transactions.find(transaction);
                        pinned != handle->second.transactions.end()) {
                        retire(pinned->second);
                        handle->second.transactions.erase(pinned);
                    }
                }
            }
            answer(std::move(result));
        });
}

// Unloads a name; one that is not loaded is answered with null at once. Work queued before this
// still runs, and transactions left open are rolled back.
void SqlState::close(const std::string& db, Answer answer)
{
    std::lock_guard lock(m_mutex);
    reap();
    auto found = m_handles.find(db);
    if (found == m_handles.end()) {
        answer(Json {});
        return;
    }
    // Moved out and erased first, so that later calls see the name as not loaded while its
    // connections wind down.
    Handle handle = std::move(found->second);
    m_handles.erase(found);

    // The answer goes out once every connection of the handle has closed.
    auto remaining = std::make_shared<std::atomic<std::size_t>>(handle.transactions.size() + 1);
    auto shared_answer = std::make_shared<Answer>(std::move(answer));
    // fetch_sub returns the count before the subtraction, so whoever sees 1 is the last. With two
    // open transactions the count starts at 3; it is set before the first retire() because
    // connections close on their own threads, in any order.
    auto one_done = [remaining, shared_answer] {
        if (remaining->fetch_sub(1) == 1)
            (*shared_answer)(Json {});
    };
    for (auto& [id, connection] : handle.transactions)
        retire(connection, one_done);
    retire(handle.main, one_done);
}

// Call with m_mutex held, and remove the connection from its handle under the same lock. close()
// only queues the closing, so this also works from the connection's own thread, where the failure
// answers call it.
void SqlState::retire(std::shared_ptr<SqlConnection> connection, std::function<void()> done)
{
    connection->close(std::move(done));
    m_retired.push_back(std::move(connection));
}

// finished() turns true after the last job, so joining the thread here, with m_mutex held, cannot
// wait for an answer that wants the mutex.
void SqlState::reap()
{
    std::erase_if(m_retired, [](const auto& connection) { return connection->finished(); });
}

}

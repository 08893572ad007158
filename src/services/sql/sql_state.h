#pragma once

#include "core/json.h"
#include "core/result.h"
#include "services/sql/sql_connection.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kemra::services::sql {

// The page's SQLite databases, each named by its load text ("sqlite:kemra.db")
// and kept in the data folder. Each has one connection for its plain
// statements and one more per open transaction, each with its own thread.
// Every operation answers through `answer`, from a connection's thread or at once;
// `command` names the page's call in the answer when its work fails by throwing.
class SqlState {
public:
    explicit SqlState(std::filesystem::path data_folder);
    ~SqlState();
    SqlState(const SqlState&) = delete;
    SqlState& operator=(const SqlState&) = delete;

    void load(const std::string& command, const std::string& db, Answer answer);
    void execute(const std::string& command, const std::string& db, std::string query, Json values,
        std::optional<std::uint64_t> transaction, Answer answer);
    void select(const std::string& command, const std::string& db, std::string query, Json values,
        std::optional<std::uint64_t> transaction, Answer answer);
    void begin(const std::string& command, const std::string& db, Answer answer);
    void commit(const std::string& command, const std::string& db, std::uint64_t transaction, Answer answer);
    void rollback(const std::string& command, const std::string& db, std::uint64_t transaction, Answer answer);
    // Rolls back the handle's open transactions and closes its connections.
    void close(const std::string& db, Answer answer);

    // The file a load text names; refused when it lies outside the data folder.
    Result<std::filesystem::path> resolve(const std::string& db) const;

private:
    struct Handle {
        std::shared_ptr<SqlConnection> main;
        std::map<std::uint64_t, std::shared_ptr<SqlConnection>> transactions;
    };

    Result<std::shared_ptr<SqlConnection>> connection_for(const std::string& db, std::optional<std::uint64_t> transaction);
    // Runs `work` on the statement connection or the open transaction's one, logging its failure.
    void run_statement(const std::string& command, const std::string& db, std::optional<std::uint64_t> transaction,
        std::function<Result<Json>(SqliteDatabase&)> work, Answer answer);
    void end_transaction(const std::string& command, const std::string& db, std::uint64_t transaction,
        const char* statement, Answer answer);
    // Hands a connection over to be closed and destroyed once its thread ended. Lock held.
    void retire(std::shared_ptr<SqlConnection> connection, std::function<void()> done = {});
    // Destroys retired connections whose thread has ended. Lock held.
    void reap();

    std::filesystem::path m_data_folder;
    std::mutex m_mutex;
    std::map<std::string, Handle> m_handles;
    std::vector<std::shared_ptr<SqlConnection>> m_retired;
    std::uint64_t m_next_transaction { 1 };
};

}

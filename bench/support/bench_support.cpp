/*
 * Gives the benchmarks their common groundwork: temporary folders, a new library database, timed
 * child programs, and a table of best rates. The database is built in two stages, first through a
 * plain connection that creates the tables and then through the pool that callers receive. The
 * rates live in one process-wide map behind a mutex, so threads may record and read them at the
 * same time. Setup failures throw, while a program that cannot be run is reported through its
 * outcome.
 */
#include "bench/support/bench_support.h"

#include "db/connection.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kemra::bench {

ScratchDir::ScratchDir()
{
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which
    // afterwards holds the real path.
    auto pattern = (std::filesystem::temp_directory_path() / "kemra-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

std::shared_ptr<dvr::DvrDatabase> fresh_library(const std::filesystem::path& folder)
{
    auto path = folder / "kemra.db";
    std::error_code ignored;
    // The write-ahead log and shared-memory files go too, since SQLite could otherwise apply
    // leftovers from an old database to the new one.
    for (const char* suffix : { "", "-wal", "-shm" })
        std::filesystem::remove(path.string() + suffix, ignored);
    std::ifstream schema(std::filesystem::path(KEMRA_FIXTURES_DIR) / "library_schema.sql");
    std::stringstream text;
    text << schema.rdbuf();
    {
        // This connection lives only in the inner block, so it is closed before the pool opens the
        // same file.
        auto connection = db::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!connection || !db::exec(connection.value().handle(), text.str()))
            throw std::runtime_error("cannot create the library schema");
    }
    auto database = dvr::DvrDatabase::open_at(path, dvr::DvrDatabase::standard_pool_settings(path));
    if (!database)
        throw std::runtime_error(database.error().message);
    return database.release_value();
}

RunOutcome run_program(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded; error messages still reach the caller's own error stream.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    RunOutcome outcome;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // The status stays -1 when the program cannot be started or is ended by a signal.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    outcome.elapsed = std::chrono::steady_clock::now() - started;
    posix_spawn_file_actions_destroy(&actions);
    return outcome;
}

namespace {
std::mutex rates_mutex;
std::map<std::string, double> rates;
}

void record_rate(const std::string& name, double per_second)
{
    std::lock_guard lock(rates_mutex);
    // A name seen for the first time starts at 0, so its first positive rate is kept.
    auto& best = rates[name];
    best = std::max(best, per_second);
}

double best_rate(const std::string& name)
{
    std::lock_guard lock(rates_mutex);
    auto it = rates.find(name);
    return it == rates.end() ? 0 : it->second;
}

void read_request_head(int connection)
{
    char buffer[4096];
    std::string request;
    // The whole text is searched after each read, because the blank line ending the head may be
    // split between two reads.
    while (request.find("\r\n\r\n") == std::string::npos) {
        auto got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(got));
    }
}

}

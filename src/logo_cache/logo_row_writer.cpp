/*
 * Writes download outcomes to the logo_cache_meta table from one background thread. submit()
 * queues a change with its promise under the mutex and wakes the thread; run() takes up to
 * m_max_batch changes, releases the mutex and has commit_batch() write them in one transaction and
 * fulfil the promises. Callers and the thread share the queue, while the connection and both
 * statements are used by the thread alone once it runs. A stop refuses new changes but still
 * drains the queue.
 */
#include "logo_cache/logo_row_writer.h"

#include "db/transaction.h"

#include <algorithm>
#include <optional>

namespace kemra::logo_cache {

namespace {

// A first failure inserts fail_count 1 and the next makes it 2. The last_fetched, file_ext and
// file_size of an existing row stay as they were, so a failed refresh keeps the stored logo's
// details.
constexpr const char* RECORD_FAILURE
    = "INSERT INTO logo_cache_meta (url_hash, original_url, fail_count, last_failed_at, file_ext, file_size)\n"
      "VALUES (?1, ?2, 1, ?3, ?4, 0)\n"
      "ON CONFLICT(url_hash) DO UPDATE SET\n"
      "fail_count = logo_cache_meta.fail_count + 1,\n"
      "last_failed_at = excluded.last_failed_at;";

constexpr const char* RECORD_SUCCESS
    = "INSERT INTO logo_cache_meta (url_hash, original_url, last_fetched, fail_count, last_failed_at, file_ext, file_size)\n"
      "VALUES (?1, ?2, ?3, 0, NULL, ?4, ?5)\n"
      "ON CONFLICT(url_hash) DO UPDATE SET\n"
      "last_fetched = excluded.last_fetched,\n"
      "fail_count = 0,\n"
      "last_failed_at = NULL,\n"
      "file_ext = excluded.file_ext,\n"
      "file_size = excluded.file_size;";

Error failed(const Error& cause)
{
    return Error::format("{}: {}", ROW_WRITE_FAILED, cause.message);
}

}

Result<std::shared_ptr<LogoRowWriter>> LogoRowWriter::start(db::Connection connection, std::size_t max_batch)
{
    auto success = KEMRA_TRY(db::Statement::prepare(connection.handle(), RECORD_SUCCESS));
    auto failure = KEMRA_TRY(db::Statement::prepare(connection.handle(), RECORD_FAILURE));
    // A limit of 0 would let run() take nothing and spin on a queue that never empties, hence at
    // least 1.
    return std::shared_ptr<LogoRowWriter>(new LogoRowWriter(std::move(connection), std::move(success), std::move(failure), std::max<std::size_t>(max_batch, 1)));
}

LogoRowWriter::LogoRowWriter(db::Connection connection, db::Statement record_success, db::Statement record_failure, std::size_t max_batch)
    : m_connection(std::move(connection))
    , m_record_success(std::move(record_success))
    , m_record_failure(std::move(record_failure))
    , m_max_batch(max_batch)
    , m_thread([this](std::stop_token stop) { run(stop); })
{
    m_stop = m_thread.get_stop_source();
}

LogoRowWriter::~LogoRowWriter()
{
    stop();
}

std::future<Result<void>> LogoRowWriter::submit(LogoRowChange change)
{
    Pending pending { std::move(change), {} };
    auto answer = pending.answer.get_future();
    {
        std::lock_guard lock(m_mutex);
        // Checked under the mutex run() holds when it decides to end, so a change is either seen
        // by the thread or refused here.
        if (m_stop.stop_requested()) {
            pending.answer.set_value(Error { WRITER_STOPPED });
            return answer;
        }
        m_queue.push_back(std::move(pending));
    }
    m_wake.notify_one();
    return answer;
}

Result<void> LogoRowWriter::write(LogoRowChange change)
{
    return submit(std::move(change)).get();
}

void LogoRowWriter::stop()
{
    m_stop.request_stop();
    // The destructor calls stop() again after an explicit stop; the thread is joined by then and
    // this skips it.
    if (m_thread.joinable())
        m_thread.join();
}

void LogoRowWriter::run(std::stop_token stop)
{
    std::vector<Pending> batch;
    while (true) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, stop, [&] { return !m_queue.empty(); });
            // The thread ends only once the queue is empty, and nothing is queued
            // after a stop, so no change is left unanswered.
            if (m_queue.empty())
                return;
            while (!m_queue.empty() && batch.size() < m_max_batch) {
                batch.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
        }
        // Runs without the mutex, so callers can queue more while SQLite writes.
        commit_batch(batch);
        batch.clear();
    }
}

Result<void> LogoRowWriter::apply(const LogoRowChange& change)
{
    if (change.kind == LogoRowChange::Kind::Success) {
        m_record_success.reset();
        m_record_success.bind_all(change.url_hash, change.url, change.now, change.extension, change.size);
        return m_record_success.run();
    }
    m_record_failure.reset();
    m_record_failure.bind_all(change.url_hash, change.url, change.now, change.extension);
    return m_record_failure.run();
}

void LogoRowWriter::commit_batch(std::vector<Pending>& batch)
{
    // An empty entry means the row has no answer yet; before the commit only a failed row gets
    // one.
    std::vector<std::optional<Result<void>>> outcomes(batch.size());
    auto answer_the_rest = [&](const Result<void>& outcome) {
        for (auto& answered : outcomes) {
            if (answered)
                continue;
            if (outcome)
                answered.emplace();
            else
                answered.emplace(failed(outcome.error()));
        }
    };
    bool again = true;
    while (again) {
        again = false;
        auto transaction = db::Transaction::begin_immediate(m_connection.handle());
        if (!transaction) {
            answer_the_rest(transaction.release_error());
            break;
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (outcomes[i])
                continue;
            auto applied = apply(batch[i].change);
            if (applied)
                continue;
            outcomes[i] = failed(applied.error());
            // Most errors undo only their own statement; some take the whole
            // transaction with them, and then the other rows are written again.
            if (sqlite3_get_autocommit(m_connection.handle())) {
                // With three rows, if the second fails and ends the transaction, its error is kept
                // and the next pass writes the first and third. Each repeat settles one more row,
                // so the loop ends.
                again = true;
                break;
            }
        }
        // Rows without an error of their own share the commit's outcome, so none reports success
        // before it.
        if (!again)
            answer_the_rest(transaction.value().commit());
    }
    for (std::size_t i = 0; i < batch.size(); ++i)
        batch[i].answer.set_value(std::move(*outcomes[i]));
}

}

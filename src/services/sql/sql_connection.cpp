#include "services/sql/sql_connection.h"

#include "core/heap.h"
#include "core/log.h"
#include "platform/private_files.h"

namespace kemra::services::sql {

namespace {
constexpr std::chrono::milliseconds PAGE_BUSY_TIMEOUT { 5000 };
// The page sets a page cache of 64 MB, which a bulk write or a read of a whole
// large library fills. Held while the connection waits, that is resident memory
// duplicating what the system's file cache keeps anyway; the working set of
// ordinary reads stays well below this.
constexpr std::size_t IDLE_CACHE_BYTES = 8 * 1024 * 1024;
}

SqlConnection::SqlConnection(std::filesystem::path file, std::chrono::milliseconds idle_release)
    : m_file(std::move(file))
{
    // After a few quiet seconds, not after every burst: the next search would
    // otherwise read its pages back from the file each time.
    m_worker.set_idle_job(idle_release, [this] {
        if (m_db && m_db->release_cache_above(IDLE_CACHE_BYTES))
            release_free_heap_memory();
    });
    m_worker.post([this] {
        // A folder or file that cannot be made private still opens, or fails
        // to with SQLite's own reason.
        auto prepared = platform::create_private_folder(m_file.parent_path());
        if (prepared)
            prepared = platform::prepare_private_database(m_file);
        if (!prepared)
            log::logger("kemra::shell::sql")->warn("{}", prepared.error().message);
        auto opened = SqliteDatabase::open(m_file, PAGE_BUSY_TIMEOUT);
        if (opened) {
            m_db.emplace(opened.release_value());
        } else {
            m_open_error = opened.release_error();
            log::logger("kemra::shell::sql")->warn("{}", m_open_error->message);
        }
    });
}

void SqlConnection::run(std::function<Result<Json>(SqliteDatabase&)> work, Answer answer)
{
    auto shared_answer = std::make_shared<Answer>(std::move(answer));
    bool queued = m_worker.post([this, work = std::move(work), shared_answer] {
        const Answer& answer = *shared_answer;
        if (m_open_error) {
            answer(*m_open_error);
            return;
        }
        if (!m_db) {
            answer(Error { "SQL failed: the database connection is closed" });
            return;
        }
        answer(work(*m_db));
    });
    if (!queued)
        (*shared_answer)(Error { "SQL failed: the database connection is closed" });
}

void SqlConnection::close(std::function<void()> done)
{
    auto shared_done = std::make_shared<std::function<void()>>(std::move(done));
    bool queued = m_worker.post([this, shared_done] {
        if (m_db && m_db->in_transaction())
            (void)m_db->execute("ROLLBACK", Json::array());
        m_db.reset();
        if (*shared_done)
            (*shared_done)();
    });
    m_worker.finish();
    // Already closing: nothing more to wait for.
    if (!queued && *shared_done)
        (*shared_done)();
}

}

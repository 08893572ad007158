#include "services/sql/sql_connection.h"

#include "core/log.h"

namespace kemra::services::sql {

namespace {
constexpr std::chrono::milliseconds PAGE_BUSY_TIMEOUT { 5000 };
}

SqlConnection::SqlConnection(std::filesystem::path file)
    : m_file(std::move(file))
{
    m_worker.post([this] {
        std::error_code ignored;
        std::filesystem::create_directories(m_file.parent_path(), ignored);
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
    m_worker.post([this, work = std::move(work), answer = std::move(answer)] {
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
}

void SqlConnection::close(std::function<void()> done)
{
    m_worker.post([this, done = std::move(done)] {
        if (m_db && m_db->in_transaction())
            (void)m_db->execute("ROLLBACK", Json::array());
        m_db.reset();
        if (done)
            done();
    });
    m_worker.finish();
}

}

/*
 * Lends SQLite connections to callers and takes them back when the borrowing object is dropped.
 * ConnectionPool and each PooledConnection share one PoolCore, so a connection returned after the
 * pool is destroyed still finds its mutex and counters. That mutex guards the idle list, the
 * counters and last_error, and is released while SQLite opens, tests or closes a connection. A
 * housekeeping thread retires old connections and refills to the minimum.
 */
#include "db/pool.h"

#include "core/log.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kemra::db {

using Clock = std::chrono::steady_clock;

namespace {

// A failed open is tried again after this pause while a caller still waits.
constexpr auto REOPEN_PAUSE = std::chrono::milliseconds(100);

}

Result<void> BusyTimeoutCustomizer::operator()(sqlite3* handle) const
{
    // The busy timeout belongs to the handle, not the file, so each new connection needs it set.
    if (sqlite3_busy_timeout(handle, static_cast<int>(timeout.count())) != SQLITE_OK)
        return Error { error_text(handle) };
    return {};
}

namespace detail {

struct IdleConnection {
    Connection connection;
    Clock::time_point created;
    // Renewed at each return, while created keeps the age of the handle.
    Clock::time_point idle_since;
};

struct PoolCore : std::enable_shared_from_this<PoolCore> {
    explicit PoolCore(PoolSettings pool_settings)
        : settings(std::move(pool_settings))
    {
    }

    // Compared with open, so lent connections count towards it. With max_size 10, an unset value
    // gives 10, 3 gives 3 and 20 gives 10.
    std::size_t min_idle() const { return std::min(settings.min_idle.value_or(settings.max_size), settings.max_size); }

    Result<Connection> open_one()
    {
        auto connection = KEMRA_TRY(Connection::open(settings.path, settings.open_flags));
        if (settings.customizer)
            KEMRA_TRY(settings.customizer(connection.handle()));
        return connection;
    }

    bool is_valid(sqlite3* handle) { return exec(handle, "SELECT 1").has_value(); }

    bool expired(Clock::time_point created, Clock::time_point now) const
    {
        return now - created >= settings.max_lifetime;
    }

    // Opens a connection into the idle set; false when the pool is full or the open failed.
    bool add_one()
    {
        {
            std::lock_guard lock(mutex);
            if (closed || open + opening >= settings.max_size)
                return false;
            // Reserves the slot while the lock is dropped, so parallel openers stay within
            // max_size: with a limit of 4, three open and one opening leave no room.
            ++opening;
        }
        auto opened = open_one();
        std::lock_guard lock(mutex);
        --opening;
        if (!opened) {
            last_error = opened.error().message;
            log::logger("kemra::db")->warn("[DB] pool could not open a connection: {}", last_error);
            return false;
        }
        // The pool may have closed during the open. opened was declared before lock, so its
        // connection is closed after the mutex is released.
        if (closed)
            return false;
        auto now = Clock::now();
        idle.push_back({ opened.release_value(), now, now });
        ++open;
        available.notify_one();
        return true;
    }

    Result<PooledConnection> get(std::chrono::milliseconds wait)
    {
        // Bounds the waiting, not the open itself: a connection that opens late is still returned,
        // and a wait of 0 still tries the idle list and a free slot.
        auto deadline = Clock::now() + wait;
        std::unique_lock lock(mutex);
        while (true) {
            while (!idle.empty()) {
                // Takes the most recently returned one, so surplus connections stay at the front
                // and reach idle_timeout.
                IdleConnection candidate = std::move(idle.back());
                idle.pop_back();
                auto now = Clock::now();
                bool usable = !expired(candidate.created, now);
                if (usable && settings.test_on_check_out) {
                    lock.unlock();
                    usable = is_valid(candidate.connection.handle());
                    lock.lock();
                }
                if (usable)
                    return PooledConnection(shared_from_this(), std::move(candidate.connection), candidate.created);
                --open;
                lock.unlock();
                candidate.connection = Connection {};
                lock.lock();
            }
            if (closed)
                return Error { "the connection pool is closed" };
            if (open + opening < settings.max_size) {
                ++opening;
                lock.unlock();
                auto opened = open_one();
                lock.lock();
                --opening;
                if (opened) {
                    ++open;
                    return PooledConnection(shared_from_this(), opened.release_value(), Clock::now());
                }
                last_error = opened.error().message;
                log::logger("kemra::db")->warn("[DB] pool could not open a connection: {}", last_error);
                if (Clock::now() >= deadline)
                    return timed_out();
                available.wait_until(lock, std::min(deadline, Clock::now() + REOPEN_PAUSE));
                continue;
            }
            // A timeout is an error only if there is still nothing idle and no free slot;
            // otherwise the loop goes round and takes what turned up.
            if (available.wait_until(lock, deadline) == std::cv_status::timeout && idle.empty()
                && open + opening >= settings.max_size)
                return timed_out();
        }
    }

    Error timed_out() const
    {
        // Callers hold the mutex, since last_error is read here.
        if (last_error.empty())
            return Error { "timed out waiting for connection" };
        return Error::format("timed out waiting for connection: {}", last_error);
    }

    void give_back(Connection connection, Clock::time_point created)
    {
        auto now = Clock::now();
        std::unique_lock lock(mutex);
        if (closed || expired(created, now)) {
            --open;
            // Tested after the decrement: with a minimum of 2 and two open, closing one leaves 1
            // and asks for a refill.
            bool refill = !closed && open + opening < min_idle();
            // add_one locks the same non-recursive mutex, so it must be free by then.
            lock.unlock();
            connection = Connection {};
            if (refill)
                add_one();
            return;
        }
        idle.push_back({ std::move(connection), created, now });
        available.notify_one();
    }

    // Closes what outlived its limits, then refills to the minimum.
    void maintain()
    {
        std::vector<Connection> retired;
        {
            std::lock_guard lock(mutex);
            auto now = Clock::now();
            std::deque<IdleConnection> kept;
            for (auto& entry : idle) {
                bool too_old = expired(entry.created, now);
                // open shrinks as the loop goes, so five long-idle connections with a minimum of 2
                // lose three and keep two. Age ignores the minimum; the refill below replaces
                // those.
                bool idle_too_long = open > min_idle() && now - entry.idle_since >= settings.idle_timeout;
                if (too_old || idle_too_long) {
                    retired.push_back(std::move(entry.connection));
                    --open;
                } else {
                    kept.push_back(std::move(entry));
                }
            }
            idle = std::move(kept);
        }
        retired.clear();
        while (true) {
            {
                std::lock_guard lock(mutex);
                if (closed || open + opening >= min_idle())
                    return;
            }
            // A failed open ends this round; the next maintenance interval tries again.
            if (!add_one())
                return;
        }
    }

    void close()
    {
        std::deque<IdleConnection> dropped;
        {
            std::lock_guard lock(mutex);
            closed = true;
            // Leaves only the lent connections in open; give_back closes each of those when it
            // returns.
            open -= idle.size();
            dropped = std::move(idle);
            idle.clear();
        }
        available.notify_all();
    }

    PoolSettings settings;
    mutable std::mutex mutex;
    std::condition_variable available;
    std::deque<IdleConnection> idle;
    std::size_t open = 0;    // idle plus handed out
    std::size_t opening = 0; // being opened outside the lock
    std::string last_error;
    bool closed = false;
};

}

PooledConnection::PooledConnection(std::shared_ptr<detail::PoolCore> core, Connection connection,
    std::chrono::steady_clock::time_point created)
    : m_core(std::move(core))
    , m_connection(std::move(connection))
    , m_created(created)
{
}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : m_core(std::move(other.m_core))
    , m_connection(std::move(other.m_connection))
    , m_created(other.m_created)
{
}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept
{
    if (this != &other) {
        give_back();
        m_core = std::move(other.m_core);
        m_connection = std::move(other.m_connection);
        m_created = other.m_created;
    }
    return *this;
}

PooledConnection::~PooledConnection()
{
    give_back();
}

void PooledConnection::give_back()
{
    if (!m_core || !m_connection)
        return;
    // A borrower that failed halfway may leave a transaction open; the next one must not inherit it.
    if (!sqlite3_get_autocommit(m_connection.handle()))
        (void)exec(m_connection.handle(), "ROLLBACK");
    // The local reference keeps PoolCore alive through the call, since this may be its last owner,
    // and leaves m_core null so the destructor does nothing more.
    auto core = std::move(m_core);
    core->give_back(std::move(m_connection), m_created);
}

Result<std::unique_ptr<ConnectionPool>> ConnectionPool::create(PoolSettings settings)
{
    // With no slots, each get would only wait out its timeout.
    if (settings.max_size == 0)
        return Error { "the pool needs at least one connection" };
    auto core = std::make_shared<detail::PoolCore>(std::move(settings));
    // The minimum is opened before the pool exists, with a retry every REOPEN_PAUSE until this
    // deadline.
    auto deadline = Clock::now() + core->settings.connection_timeout;
    while (true) {
        {
            std::lock_guard lock(core->mutex);
            if (core->open >= core->min_idle())
                break;
        }
        if (core->add_one())
            continue;
        if (Clock::now() >= deadline) {
            std::lock_guard lock(core->mutex);
            return core->timed_out();
        }
        std::this_thread::sleep_for(REOPEN_PAUSE);
    }
    return std::unique_ptr<ConnectionPool>(new ConnectionPool(std::move(core)));
}

// The thread uses m_core at once, so m_core must be declared before m_housekeeper.
ConnectionPool::ConnectionPool(std::shared_ptr<detail::PoolCore> core)
    : m_core(std::move(core))
    , m_housekeeper([this](std::stop_token stop) { housekeeping(stop); })
{
}

ConnectionPool::~ConnectionPool()
{
    // The thread reaches the core through this object, so it is joined before the members go.
    m_housekeeper.request_stop();
    m_core->available.notify_all();
    if (m_housekeeper.joinable())
        m_housekeeper.join();
    m_core->close();
}

void ConnectionPool::housekeeping(std::stop_token stop)
{
    std::mutex sleep_mutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(sleep_mutex);
            // The predicate never holds, so this returns false both after the interval and on a
            // stop request, which the next check tells apart.
            if (wake.wait_for(lock, stop, m_core->settings.maintenance_interval, [] { return false; }))
                return;
        }
        if (stop.stop_requested())
            return;
        m_core->maintain();
    }
}

Result<PooledConnection> ConnectionPool::get()
{
    return m_core->get(m_core->settings.connection_timeout);
}

Result<PooledConnection> ConnectionPool::get(std::chrono::milliseconds wait)
{
    // A caller can only shorten the wait: 60 s against a connection_timeout of 30 s gives 30 s.
    return m_core->get(std::min(wait, m_core->settings.connection_timeout));
}

ConnectionPool::Counts ConnectionPool::counts() const
{
    std::lock_guard lock(m_core->mutex);
    return { m_core->open, m_core->idle.size() };
}

const PoolSettings& ConnectionPool::settings() const
{
    return m_core->settings;
}

}

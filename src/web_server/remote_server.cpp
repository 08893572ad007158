/*
 * Owns the I/O thread and swaps server tasks on it as callers start and stop the server. A start
 * binds on the caller's thread, publishes the new task under the state mutex and posts its launch;
 * a stop takes the tasks out under the same mutex and leaves a coroutine to drain them. A
 * generation counter, raised by each stop, lets a start that is still binding notice that it has
 * been overtaken. Calls into a task that touch its sockets are posted to the I/O thread.
 */
#include "web_server/remote_server.h"

#include "core/log.h"
#include "web_server/bind_port.h"
#include "web_server/logger.h"
#include "web_server/server_task.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>

#include <future>

namespace kemra::web_server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Thirty tries 100 ms apart span about 3 seconds. That is longer than the 2 seconds a drain waits
// plus the 150 ms after an abort, so a restart on the same port can outlast the old server.
constexpr int BIND_ATTEMPTS = 30;
constexpr auto BIND_RETRY = std::chrono::milliseconds(100);
constexpr auto DRAIN_DEADLINE = std::chrono::seconds(2);
constexpr auto DRAIN_POLL = std::chrono::milliseconds(25);
constexpr auto AFTER_ABORT = std::chrono::milliseconds(150);

tcp::endpoint any_address(std::uint16_t port)
{
    return { asio::ip::address_v4::any(), port };
}

std::string address_text(const tcp::endpoint& endpoint)
{
    return fmt::format("{}:{}", endpoint.address().to_string(), endpoint.port());
}

// Waits for the old server tasks, aborts what is left after the deadline,
// then checks that the port can be bound again.
asio::awaitable<void> drain(std::vector<std::shared_ptr<ServerTask>> tasks, std::uint16_t port)
{
    auto executor = co_await asio::this_coro::executor;
    // The cast holds only because this coroutine is spawned on the server's own io_context.
    auto& io = static_cast<asio::io_context&>(executor.context());
    asio::steady_timer timer(executor);
    boost::system::error_code error;
    // One deadline covers all tasks together, so several slow ones do not add up to several waits.
    auto deadline = std::chrono::steady_clock::now() + DRAIN_DEADLINE;
    for (const auto& task : tasks) {
        while (!task->finished() && std::chrono::steady_clock::now() < deadline) {
            timer.expires_after(DRAIN_POLL);
            co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
        }
    }
    std::size_t alive = std::count_if(tasks.begin(), tasks.end(), [](const auto& task) { return !task->finished(); });
    if (alive > 0) {
        logger()->warn("[remote-server] graceful shutdown did not finish in 2s ({} task(s) alive); aborting", alive);
        for (const auto& task : tasks) {
            if (!task->finished())
                task->abort();
        }
        // Gives the aborted tasks' handlers time to run before the port is tested.
        timer.expires_after(AFTER_ABORT);
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
    }
    auto bound = try_bind_port(io, any_address(port));
    if (auto* failure = std::get_if<boost::system::error_code>(&bound)) {
        logger()->warn("[remote-server] stop VERIFY FAILED: port {} still held after shutdown: {}. An untracked server "
                       "task or another process is holding it.",
            port, failure->message());
    } else {
        logger()->info("[remote-server] stop verified: port {} is free", port);
    }
}

}

// The work guard keeps run from returning while no server exists. The shared state is filled in
// before the thread starts, so the I/O thread never sees it half built.
RemoteServer::RemoteServer(ServerEnvironment environment)
    : m_work(asio::make_work_guard(m_io))
    , m_shared(std::make_shared<Shared>())
{
    m_shared->environment = std::move(environment);
    m_shared->failed_upgrades = FailedUpgradeLimiter(m_shared->environment.limits.failed_upgrades);
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "kemra-remote");
        m_io.run();
    });
}

// The aborts are posted ahead of the stop, so they get to run before the context halts. Joining
// the thread before the members go matters because tasks call back into this object when they
// finish.
RemoteServer::~RemoteServer()
{
    std::shared_ptr<ServerTask> current;
    std::vector<std::shared_ptr<ServerTask>> tracked;
    {
        std::lock_guard lock(m_state_mutex);
        current = std::move(m_current);
        tracked = std::move(m_tracked);
    }
    asio::post(m_io, [shared = m_shared, current, tracked] {
        shared->quiet = true; // the page may be gone already
        if (current)
            current->abort();
        for (const auto& task : tracked)
            task->abort();
    });
    m_work.reset();
    // Sockets closed above let their coroutines end; whatever still waits
    // (a drain's timer) is dropped with the context.
    asio::post(m_io, [this] { m_io.stop(); });
    m_thread.join();
}

Result<RemoteServerStatus> RemoteServer::start(std::optional<std::uint16_t> requested)
{
    // Starts run one at a time, while the state mutex is held only for short steps. That is why a
    // stop or a status can get through during a long bind.
    std::lock_guard start_lock(m_start_mutex);
    auto port = requested.value_or(DEFAULT_REMOTE_PORT);
    bool running = m_running.load();
    std::uint16_t active_port;
    {
        std::lock_guard lock(m_state_mutex);
        active_port = m_active_port;
    }
    logger()->info("[remote-server] start requested: port={} running={} active_port={}", port, running, active_port);
    // Port 0 does not match a real port number, so asking for it moves a running server to a fresh
    // port.
    if (running && active_port == port)
        return status();
    if (running)
        stop();

    // Must be read after the stop above, which raises the counter itself; read earlier, this start
    // would take its own stop for someone else's and give up.
    std::uint64_t generation;
    {
        std::lock_guard lock(m_state_mutex);
        generation = m_stop_generation;
    }
    auto stopped_meanwhile = [&] {
        std::lock_guard lock(m_state_mutex);
        return m_stop_generation != generation;
    };

    auto address = any_address(port);
    std::optional<tcp::acceptor> acceptor;
    boost::system::error_code last_error;
    for (int attempt = 1; attempt <= BIND_ATTEMPTS && !acceptor; ++attempt) {
        if (stopped_meanwhile())
            break;
        auto bound = try_bind_port(m_io, address);
        if (auto* listener = std::get_if<tcp::acceptor>(&bound)) {
            acceptor.emplace(std::move(*listener));
            break;
        }
        last_error = std::get<boost::system::error_code>(bound);
        if (attempt == 1 || attempt == BIND_ATTEMPTS)
            logger()->warn("[remote-server] bind {} failed (attempt {}): {}", address_text(address), attempt,
                last_error.message());
        m_shared->environment.sleep(BIND_RETRY);
    }

    // When a stop has come in, a failed bind is not reported as an error; the code below answers
    // with a status instead.
    if (!acceptor && !stopped_meanwhile()) {
        std::size_t alive = 0;
        {
            std::lock_guard lock(m_state_mutex);
            alive = std::count_if(m_tracked.begin(), m_tracked.end(), [](const auto& task) { return !task->finished(); });
        }
        auto message = fmt::format("Failed to bind port {}: {} (holder: {}) (spawned_total={} tracked_alive={})", port,
            last_error.message(), alive == 0 ? "another process or an untracked server task" : "our own still-running server task(s)",
            m_spawned.load(), alive);
        logger()->warn("[remote-server] {}", message);
        return Error { std::move(message) };
    }

    std::shared_ptr<ServerTask> task;
    tcp::endpoint bound_address;
    {
        // The generation check and the publishing share one lock. A stop therefore either comes
        // before, and this start gives up, or comes after and finds the task in m_current.
        std::lock_guard lock(m_state_mutex);
        // A stop that came while this start was binding wins over it.
        if (m_stop_generation != generation) {
            if (acceptor) {
                boost::system::error_code ignored;
                acceptor->close(ignored);
            }
        } else {
            // The acceptor has a value here: without one, this point is reached only after a stop,
            // and the counter would differ.
            boost::system::error_code ignored;
            // Asks the socket for its port, since a request for port 0 gets its real number only
            // from the bind.
            bound_address = acceptor->local_endpoint(ignored);
            auto number = m_spawned.fetch_add(1);
            task = std::make_shared<ServerTask>(m_shared, std::move(*acceptor), number,
                [this](std::uint64_t finished) { task_finished(finished); });
            m_current = task;
            m_tracked.push_back(task);
            m_active_port = bound_address.port();
            m_running = true;
        }
    }
    if (!task) {
        logger()->info("[remote-server] start on port {} given up: a stop came while it was binding", port);
        return status();
    }
    logger()->info("[remote-server] spawning server task #{} on {}", task->number(), address_text(bound_address));
    asio::post(m_io, [task] { task->spawn(); });
    return status();
}

bool RemoteServer::stop()
{
    std::shared_ptr<ServerTask> current;
    std::vector<std::shared_ptr<ServerTask>> tasks;
    std::uint16_t port;
    bool was_running;
    {
        std::lock_guard lock(m_state_mutex);
        // Read before the old task is told to end: its end clears the flag too.
        was_running = m_running.exchange(false);
        ++m_stop_generation;
        current = std::move(m_current);
        // A moved-from vector has unspecified contents, so the clear below is what guarantees an
        // empty list.
        m_current.reset();
        tasks = std::move(m_tracked);
        m_tracked.clear();
        port = m_active_port;
    }
    if (current)
        asio::post(m_io, [current] { current->shutdown(); });
    if (tasks.empty())
        logger()->info("[remote-server] stop: no server tasks tracked");
    else
        logger()->info("[remote-server] stop: draining {} tracked server task(s)", tasks.size());
    // The coroutine outlives this call, so it takes the task list by value and keeps those tasks
    // alive while it waits.
    asio::co_spawn(m_io, drain(std::move(tasks), port), asio::detached);
    return was_running;
}

// Must not be called on the I/O thread: it waits for a handler that only that thread can run.
// Going through the queue also means that an event being raised has finished before this returns.
// Nothing here clears the flag again, so a later start would raise no events.
void RemoteServer::stop_for_exit()
{
    stop();
    std::promise<void> silenced;
    asio::post(m_io, [this, &silenced] {
        m_shared->quiet = true;
        silenced.set_value();
    });
    silenced.get_future().wait();
}

RemoteServerStatus RemoteServer::status()
{
    bool running = m_running.load();
    std::uint16_t port;
    std::size_t clients = 0;
    {
        std::lock_guard lock(m_state_mutex);
        port = m_active_port;
        if (m_current)
            clients = m_current->client_count();
    }
    // Called without the state mutex, because the first token read may wait for the vault and
    // would hold up stops and broadcasts.
    auto token = m_shared->environment.token();
    return make_status(running, port, m_shared->environment.local_ip(), clients, std::move(token));
}

void RemoteServer::broadcast(std::string text)
{
    std::shared_ptr<ServerTask> current;
    {
        std::lock_guard lock(m_state_mutex);
        current = m_current;
    }
    if (!current)
        return;
    // One immutable string is shared by all receivers, so queueing it for many phones copies only
    // a pointer.
    auto shared_text = std::make_shared<const std::string>(std::move(text));
    asio::post(m_io, [current, shared_text] { current->broadcast(shared_text); });
}

// Numbers count from 0 while m_spawned is the total. With two servers spawned, the end of number 0
// gives 1, not 2, and the flag stays; the end of number 1 clears it.
void RemoteServer::task_finished(std::uint64_t number)
{
    // Only the newest server owns the flag: an older one that ends while a
    // newer one serves leaves it set.
    if (number + 1 == m_spawned.load())
        m_running = false;
}

}

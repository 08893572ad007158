#pragma once

#include "core/json.h"
#include "core/result.h"
#include "web_server/server_status.h"
#include "web_server/upgrade_guard.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/executor_work_guard.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kemra::web_server {

class ServerTask;

// What keeps one phone from starving the server, and idle sockets from
// lingering.
struct ServerLimits {
    std::size_t max_paired_sessions { 16 };
    std::size_t max_other_connections { 16 };
    // Connections of one address whose request has not arrived yet, kept
    // alive ones waiting for their next request included: a flood from one
    // host cannot take the places a phone needs.
    std::size_t max_pending_requests_per_address { 4 };
    // For a request's head (and the little body a GET may carry) to arrive,
    // counted from the accept or from the previous answer.
    std::chrono::milliseconds request_deadline { std::chrono::seconds(5) };
    std::size_t max_frame_bytes { 64 * 1024 };
    std::uint32_t max_header_bytes { 8 * 1024 };
    // How long a paired socket may stay silent; a ping goes out half-way.
    std::chrono::milliseconds idle { std::chrono::seconds(30) };
    std::size_t broadcast_backlog { 128 };
    FailedUpgradeLimiter::Limits failed_upgrades {};
};

// Everything the server reaches outside itself; tests give fakes.
struct ServerEnvironment {
    // Raises an event to the page; a failure is the caller's to ignore.
    std::function<void(std::string_view event, const Json& payload)> emit;
    // The pairing token; the first call may wait for the vault.
    std::function<std::string()> token;
    std::function<std::string()> local_ip;
    // Between bind attempts.
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<std::chrono::steady_clock::time_point()> now;
    ServerLimits limits {};
};

// The phone-remote server of the process: at most one server runs; a start,
// a stop, a status and a broadcast may come from any thread. Sockets live on
// an I/O thread of the server's own.
class RemoteServer {
public:
    explicit RemoteServer(ServerEnvironment environment);
    ~RemoteServer();

    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    // Keeps a server that runs on that port, moves one that runs on another.
    // Port 0 takes any free port and reports it. A stop while this binds wins:
    // the answer is then a status of a stopped server.
    Result<RemoteServerStatus> start(std::optional<std::uint16_t> port);
    // Whether a server was running. Never waits: the old server drains on the
    // I/O thread, and its port is checked afterwards.
    bool stop();
    RemoteServerStatus status();
    // Hands the text to every paired phone; dropped when no server runs.
    void broadcast(std::string text);
    // On the way out: stops, and once this returns no event is raised any
    // more, so the page side may go.
    void stop_for_exit();

    // The parts the server's tasks share; internal.
    struct Shared {
        ServerEnvironment environment;
        std::atomic<std::uint64_t> next_client_id { 1 };
        FailedUpgradeLimiter failed_upgrades; // I/O thread only

        // Events are raised on the I/O thread only; once the server is being
        // destroyed they are not raised at all.
        bool quiet { false };
        void raise(std::string_view event, const Json& payload)
        {
            if (!quiet && environment.emit)
                environment.emit(event, payload);
        }
    };

private:
    void task_finished(std::uint64_t number);

    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    std::shared_ptr<Shared> m_shared;

    std::mutex m_start_mutex; // held by a start for its whole run
    std::mutex m_state_mutex; // the four below
    std::shared_ptr<ServerTask> m_current;
    std::vector<std::shared_ptr<ServerTask>> m_tracked;
    std::uint16_t m_active_port { DEFAULT_REMOTE_PORT };
    std::uint64_t m_stop_generation { 0 };

    std::atomic<bool> m_running { false };
    std::atomic<std::uint64_t> m_spawned { 0 };

    std::thread m_thread; // last: it runs m_io over the members above
};

}

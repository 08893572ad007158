#pragma once

#include "core/result.h"
#include "core/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace kemra::proxy {

// A TCP listener on 127.0.0.1 (a port the system picks) that serves every
// connection on a thread of its own. Dropping it wakes every wait that
// watches stop_fd(), asks every connection to stop and joins them all; an
// owner whose connections use its members keeps the server as its last member.
class LoopbackServer {
public:
    using Serve = std::function<void(UniqueFd client, std::stop_token stop)>;

    struct Limits {
        // 0: any number. A connection beyond the limit gets `busy_answer` and is closed.
        std::size_t max_connections { 0 };
        std::string busy_answer;
    };

    // Binds the listening socket; nothing is accepted before start().
    static Result<std::unique_ptr<LoopbackServer>> bind();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void start(Serve serve, Limits limits);

    std::uint16_t port() const { return m_port; }
    // Readable once the server is closing.
    int stop_fd() const { return m_stop_read.get(); }

private:
    LoopbackServer(UniqueFd listener, std::uint16_t port);
    void accept_loop(std::stop_token stop);
    // The connections still running after the finished ones are dropped.
    std::size_t reap_finished();

    UniqueFd m_listener;
    std::uint16_t m_port { 0 };
    UniqueFd m_stop_read;
    UniqueFd m_stop_write;
    Serve m_serve;
    Limits m_limits;
    std::mutex m_mutex;
    struct Connection {
        std::jthread thread;
        std::shared_ptr<bool> done;
    };
    std::list<Connection> m_connections;
    std::jthread m_acceptor;
};

}

#pragma once

#include "fakes/socket_util.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kemra::fakes {

// A listening socket on 127.0.0.1 (a port the system picks) that hands every
// connection to `serve` on a thread of its own. Destruction stops the accept
// loop, wakes every waiting connection through the stop pipe and joins them
// all, so an owner that declares its listener last can let `serve` use its
// other members freely.
class LoopbackListener {
public:
    using Serve = std::function<void(Fd connection)>;

    explicit LoopbackListener(Serve serve);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return m_port; }
    // What connection loops wait on besides their socket.
    const StopPipe& stop() const { return m_stop; }
    bool stopped() const { return m_stop.stopped(); }

private:
    void accept_loop();

    Serve m_serve;
    std::uint16_t m_port { 0 };
    Fd m_socket;
    StopPipe m_stop;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

}

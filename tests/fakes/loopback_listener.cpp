/*
 * Accepts loopback connections on one thread and runs the handler for each on another, until
 * destruction stops and joins them.
 */
#include "fakes/loopback_listener.h"

#include <sys/socket.h>

#include <utility>

namespace kemra::fakes {

// m_port is declared before m_socket, so its zero initialiser runs before listen_loopback() stores
// the real port.
LoopbackListener::LoopbackListener(Serve serve)
    : m_serve(std::move(serve))
    , m_socket(listen_loopback(m_port))
{
    m_acceptor = std::thread([this] { accept_loop(); });
}

LoopbackListener::~LoopbackListener()
{
    // Must precede the join, as the accept loop waits without a timeout. Once that loop has ended,
    // nothing adds to m_connections and the swap gets them all.
    m_stop.stop();
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& connection : connections)
        connection.join();
}

void LoopbackListener::accept_loop()
{
    while (wait_readable(m_socket.get(), m_stop)) {
        Fd connection(::accept4(m_socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection)
            continue;
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, fd = connection.release()] { m_serve(Fd(fd)); });
    }
}

}

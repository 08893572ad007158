#include "proxy/loopback_server.h"

#include "proxy/socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kemra::proxy {

namespace {

// The busy answer is sent on the accepting thread, so this bounds how long one wait for a slow
// client holds up the others.
constexpr auto BUSY_ANSWER_TIMEOUT = std::chrono::seconds(1);

}

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::bind()
{
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener)
        return Error::format("socket: {}", std::strerror(errno));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
        return Error::format("bind: {}", std::strerror(errno));
    if (::listen(listener.get(), 64) < 0)
        return Error::format("listen: {}", std::strerror(errno));
    // The address left the port at zero, so the port the system chose has to be read back from the
    // socket.
    socklen_t length = sizeof address;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(listener), ntohs(address.sin_port)));
}

LoopbackServer::LoopbackServer(UniqueFd listener, std::uint16_t port)
    : m_listener(std::move(listener))
    , m_port(port)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
        m_stop_read.reset(fds[0]);
        m_stop_write.reset(fds[1]);
    }
}

LoopbackServer::~LoopbackServer()
{
    m_stop_write.reset(); // wakes every poll on the read end
    // The acceptor is joined before the list is taken, so no connection can be added after the
    // swap.
    if (m_acceptor.joinable()) {
        m_acceptor.request_stop();
        m_acceptor.join();
    }
    // The threads are joined outside the lock: each takes m_mutex to set its flag at the end, so
    // joining under it would deadlock.
    std::list<Connection> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& connection : connections)
        connection.thread.request_stop();
    connections.clear(); // joins
}

void LoopbackServer::start(Serve serve, Limits limits)
{
    // Both are stored before the thread exists, which lets the accepting and serving threads read
    // them without the lock.
    m_serve = std::move(serve);
    m_limits = std::move(limits);
    m_acceptor = std::jthread([this](std::stop_token stop) { accept_loop(stop); });
}

std::size_t LoopbackServer::reap_finished()
{
    std::lock_guard lock(m_mutex);
    // Removing an entry joins its thread. That cannot deadlock here, because a set flag means the
    // thread has already finished its last locked step.
    m_connections.remove_if([](const Connection& connection) { return *connection.done; });
    return m_connections.size();
}

void LoopbackServer::accept_loop(std::stop_token stop)
{
    pollfd fds[2] = { { m_listener.get(), POLLIN, 0 }, { m_stop_read.get(), POLLIN, 0 } };
    while (!stop.stop_requested()) {
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[1].revents)
            return;
        UniqueFd client(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client)
            continue;
        if (auto running = reap_finished(); m_limits.max_connections > 0 && running >= m_limits.max_connections) {
            (void)send_all(client.get(), m_limits.busy_answer, { m_stop_read.get(), BUSY_ANSWER_TIMEOUT });
            continue;
        }
        auto done = std::make_shared<bool>(false);
        std::lock_guard lock(m_mutex);
        m_connections.push_back({ std::jthread([this, done, fd = client.release()](std::stop_token connection_stop) mutable {
            m_serve(UniqueFd(fd), connection_stop);
            std::lock_guard done_lock(m_mutex);
            *done = true;
        }),
            done });
    }
}

}

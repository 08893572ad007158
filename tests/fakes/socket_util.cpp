/*
 * Gives the fakes their descriptor ownership, loopback and Unix sockets, and reads that a server's
 * stop can interrupt. Listening functions throw on failure, while connecting, sending and
 * receiving report it in their result. The interruptible calls all rest on wait_readable(), which
 * polls the socket together with the stop pipe: recv_some() reads once after it, read_http_head()
 * repeats recv_some(), and quiet_for() turns its timeout into success.
 */
#include "fakes/socket_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace kemra::fakes {

Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        // The old descriptor is closed before this; release() empties `other`, so just one owner
        // closes the new one.
        m_fd = other.release();
    }
    return *this;
}

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int Fd::release()
{
    return std::exchange(m_fd, -1);
}

Fd listen_unix(const std::string& path, std::string_view what)
{
    std::filesystem::remove(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the last byte is left alone, so the path stays NUL-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), 16) != 0)
        throw std::runtime_error(std::string(what) + ": cannot listen on " + path);
    return fd;
}

Fd listen_loopback(std::uint16_t& port)
{
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind failed");
    if (::listen(fd.get(), 64) != 0)
        throw std::runtime_error("listen failed");
    // Port 0 made the system choose at bind(), so the real number has to be read back, in network
    // byte order.
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Returns an empty Fd when the connection fails, so callers must test it before use.
Fd connect_loopback(std::uint16_t port)
{
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return fd;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return Fd {};
    int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// send() may take only part of the data: if it takes 4 of 10 bytes, the loop goes on with the
// other 6. MSG_NOSIGNAL turns a departed peer into a false result, where SIGPIPE would by default
// end the process.
bool send_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        auto sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool recv_exact(int fd, void* buffer, std::size_t size)
{
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        auto got = ::recv(fd, out, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

StopPipe::StopPipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    m_read = Fd(fds[0]);
    m_write = Fd(fds[1]);
}

void StopPipe::stop()
{
    // Set before the write, so a thread woken by the byte already sees stopped() as true. The byte
    // is not read by the waits here, so the pipe stays readable and wakes every waiter, later ones
    // too.
    m_stopped = true;
    if (m_write)
        (void)!::write(m_write.get(), "x", 1);
}

bool wait_readable(int fd, const StopPipe& stop, int timeout_ms)
{
    pollfd fds[2] = { { fd, POLLIN, 0 }, { stop.read_fd(), POLLIN, 0 } };
    while (true) {
        int ready = ::poll(fds, 2, timeout_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // Checked before the socket, so a stop wins even when data is waiting.
        if (fds[1].revents)
            return false;
        return true;
    }
}

bool recv_some(int fd, const StopPipe& stop, std::string& out)
{
    if (!wait_readable(fd, stop))
        return false;
    char buffer[8192];
    auto got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0)
        return false;
    out.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// Searches all of `data` after each read, so a blank line split between two reads is still found,
// and bytes already buffered count. For `GET / HTTP/1.1` followed by the blank line it returns 14.
std::size_t read_http_head(int fd, const StopPipe& stop, std::string& data)
{
    std::size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (!recv_some(fd, stop, data))
            return std::string::npos;
    }
    return head_end;
}

bool quiet_for(int fd, const StopPipe& stop, std::chrono::milliseconds duration)
{
    // wait_readable() gives false for a timeout and for a stop alike; stopped() tells the two
    // apart.
    return !wait_readable(fd, stop, static_cast<int>(duration.count())) && !stop.stopped();
}

}

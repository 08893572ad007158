/*
 * Gives sockets reads, writes and connects whose waits end on a timeout or when a stop descriptor
 * becomes ready. The helpers wait in poll() and then move bytes with a non-blocking call, so a
 * thread does not hang in recv() or send() itself. The timeout starts afresh for each wait, so a
 * long transfer may take longer in total. relay_both_ways() polls both sockets itself, uses
 * send_all() for the writing and ends without reporting why.
 */
#include "proxy/socket_io.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace kemra::proxy {

namespace {

// Waits for `events` on `fd`; an error when stopped, timed out or broken.
Result<void> wait_for(int fd, short events, const SocketWait& wait)
{
    pollfd fds[2] = { { fd, events, 0 }, { wait.stop_fd, POLLIN, 0 } };
    while (true) {
        // A negative stop_fd leaves only the first entry to poll, and a negative timeout waits
        // without limit.
        int ready = ::poll(fds, wait.stop_fd >= 0 ? 2 : 1, static_cast<int>(wait.timeout.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Error::format("poll: {}", std::strerror(errno));
        if (ready == 0)
            return Error { "timed out" };
        // Stop is tested first, so it wins when the socket is ready as well.
        if (wait.stop_fd >= 0 && fds[1].revents)
            return Error { "stopped" };
        // An error or hang-up on fd also lands here as ready; the recv, send or SO_ERROR query
        // that follows reports what happened.
        return {};
    }
}

// Waits for data and reads what is there, at least one byte; the end of the
// stream is an error.
Result<std::size_t> recv_some(int fd, char* buffer, std::size_t size, const SocketWait& wait)
{
    while (true) {
        KEMRA_TRY(wait_for(fd, POLLIN, wait));
        auto got = ::recv(fd, buffer, size, MSG_DONTWAIT);
        // Readiness can be gone by the time of the read, so finding nothing means waiting again,
        // not failing.
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got < 0)
            return Error::format("recv: {}", std::strerror(errno));
        if (got == 0)
            return Error { "connection closed" };
        return static_cast<std::size_t>(got);
    }
}

}

Result<void> send_all(int fd, std::string_view data, const SocketWait& wait)
{
    while (!data.empty()) {
        KEMRA_TRY(wait_for(fd, POLLOUT, wait));
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process.
        auto sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (sent < 0)
            return Error::format("send: {}", std::strerror(errno));
        // send() may take only part: if 4 of 10 bytes went out, the next round sends the remaining
        // 6.
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return {};
}

Result<void> recv_exact(int fd, void* buffer, std::size_t size, const SocketWait& wait)
{
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        // Asking for no more than is still missing leaves later bytes in the socket for the next
        // reader.
        auto got = KEMRA_TRY(recv_some(fd, out, size, wait));
        out += got;
        size -= got;
    }
    return {};
}

Result<std::size_t> read_head(int fd, std::string& data, std::size_t limit, const SocketWait& wait)
{
    char buffer[4096];
    while (true) {
        // Returns the length of the head, not of data: "GET / HTTP/1.1", its blank line and "abc"
        // give 18, and "abc" stays in data for the caller. Searching before reading also finds a
        // head that was already there.
        if (auto end = data.find("\r\n\r\n"); end != std::string::npos)
            return end + 4;
        // The limit is tested between reads, so data can pass it by up to 4095 bytes, and a head
        // completed by that last read is still accepted.
        if (data.size() >= limit)
            return Error { "request head too large" };
        auto got = KEMRA_TRY(recv_some(fd, buffer, sizeof buffer, wait));
        data.append(buffer, got);
    }
}

Result<UniqueFd> connect_tcp(const std::string& host, std::uint16_t port, const SocketWait& wait)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    auto service = std::to_string(port);
    if (int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0)
        return Error::format("could not resolve {}: {}", host, ::gai_strerror(error));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);
    Error last { "no address" };
    // Addresses are tried in the order the resolver gave; when all fail, the error of the last one
    // is returned.
    for (auto* address = found; address; address = address->ai_next) {
        UniqueFd socket(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!socket) {
            last = Error::format("socket: {}", std::strerror(errno));
            continue;
        }
        // On a non-blocking socket EINPROGRESS means the attempt is under way, not that it failed.
        if (::connect(socket.get(), address->ai_addr, address->ai_addrlen) < 0 && errno != EINPROGRESS) {
            last = Error::format("connect: {}", std::strerror(errno));
            continue;
        }
        if (auto writable = wait_for(socket.get(), POLLOUT, wait); !writable) {
            last = writable.release_error();
            continue;
        }
        // Becoming writable only says the attempt is over; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            last = Error::format("connect: {}", std::strerror(error));
            continue;
        }
        return socket;
    }
    return last;
}

void relay_both_ways(int a, int b, int stop_fd)
{
    // Each direction runs until its reader sees the end, which is then passed
    // on as a half close, so answers that follow a finished request still flow.
    bool open[2] = { true, true };
    int from[2] = { a, b };
    int to[2] = { b, a };
    char buffer[16384];
    while (open[0] || open[1]) {
        pollfd fds[3] = { { from[0], static_cast<short>(open[0] ? POLLIN : 0), 0 },
            { from[1], static_cast<short>(open[1] ? POLLIN : 0), 0 }, { stop_fd, POLLIN, 0 } };
        int ready = ::poll(fds, 3, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // A stop ends both directions at once. The descriptors are not closed here and remain the
        // caller's.
        if (ready < 0 || fds[2].revents)
            return;
        for (int i = 0; i < 2; ++i) {
            if (!open[i] || !fds[i].revents)
                continue;
            auto got = ::recv(from[i], buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (got <= 0) {
                if (got < 0)
                    return;
                open[i] = false;
                ::shutdown(to[i], SHUT_WR);
                continue;
            }
            // The -1 sets no time limit, so only a stop or an error ends the wait. Meanwhile
            // neither socket is read, which makes a fast sender wait for a slow receiver instead
            // of filling memory.
            if (!send_all(to[i], std::string_view(buffer, static_cast<std::size_t>(got)), { stop_fd, std::chrono::milliseconds(-1) }))
                return;
        }
    }
}

}

#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kemra::fakes {

// An owned file descriptor, closed on destruction.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    Fd(Fd&& other) noexcept
        : m_fd(other.release())
    {
    }
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    int get() const { return m_fd; }
    int release();
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd { -1 };
};

// A listening TCP socket on 127.0.0.1 with a port picked by the system.
Fd listen_loopback(std::uint16_t& port);
Fd connect_loopback(std::uint16_t port);
// A listening Unix socket at `path` (an old file there is removed first);
// throws naming `what` when it cannot listen.
Fd listen_unix(const std::string& path, std::string_view what);

bool send_all(int fd, std::string_view data);
// Reads exactly `size` bytes; false on end of stream or error.
bool recv_exact(int fd, void* buffer, std::size_t size);

// A pipe whose read end becomes readable once stop() is called: lets blocking
// loops wait in poll() on their socket and on the server's stop at once.
class StopPipe {
public:
    StopPipe();
    void stop();
    bool stopped() const { return m_stopped.load(); }
    int read_fd() const { return m_read.get(); }

private:
    std::atomic<bool> m_stopped { false };
    Fd m_read;
    Fd m_write;
};

// Waits until `fd` is readable or the stop pipe fires; false when stopped.
bool wait_readable(int fd, const StopPipe& stop, int timeout_ms = -1);

// Waits for data and appends what one recv() gives to `out`; false when
// stopped, at end of stream or on error.
bool recv_some(int fd, const StopPipe& stop, std::string& out);

// Reads into `data` until it holds the blank line ending an HTTP head and
// returns where that line starts; npos when the client left or the server
// stopped first. Whatever came after the head stays in `data`.
std::size_t read_http_head(int fd, const StopPipe& stop, std::string& data);

// Waits `duration` unless the peer sends or leaves or the server stops first;
// true when the whole wait passed quietly.
bool quiet_for(int fd, const StopPipe& stop, std::chrono::milliseconds duration);

}

/*
 * Plays the server end of Discord's local IPC over a Unix socket, so a client can be tested
 * against scripted answers. One thread accepts clients and gives each its own serving thread,
 * which reads a frame, records it, shows it to the observer and then answers by opcode and current
 * cue. Frames, connections, cue and observer are shared under one mutex, and a condition variable
 * wakes the waiting methods when a frame or connection changes. Recorded frames are never dropped,
 * so counts run from construction on.
 */
#include "fakes/fake_discord_peer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace kemra::fakes {

namespace {

constexpr std::uint32_t HANDSHAKE = 0;
constexpr std::uint32_t FRAME = 1;
constexpr std::uint32_t CLOSE = 2;
constexpr std::uint32_t PING = 3;
constexpr std::uint32_t PONG = 4;
constexpr std::uint32_t LARGEST = 1 << 20;

// Lowest byte first, whatever the host's byte order: 2C 01 00 00 gives 0x2C + (1 << 8) = 300.
std::uint32_t little_u32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
        | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Reads exactly `size` bytes unless the peer leaves or the fake stops.
bool read_exact(int fd, const StopPipe& stop, char* out, std::size_t size)
{
    std::size_t got = 0;
    // A stream socket may hand over a frame in pieces, so reading goes on until the size is met. A
    // size of 0 succeeds without waiting, which lets an empty body through.
    while (got < size) {
        if (!wait_readable(fd, stop))
            return false;
        auto n = ::recv(fd, out + got, size - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}

struct FakeDiscordPeer::Connection {
    Fd socket;
    int number { 0 };
    bool open { true };
};

FakeDiscordPeer::FakeDiscordPeer(std::filesystem::path socket)
    : m_socket(std::move(socket))
{
    // Must be set before the thread starts, since accept_loop waits on it at once.
    m_listener = listen_unix(m_socket.string(), "fake Discord");
    m_acceptor = std::thread([this] { accept_loop(); });
}

FakeDiscordPeer::~FakeDiscordPeer()
{
    // Comes before the joins: it is what wakes threads blocked in wait_readable. With the acceptor
    // joined next, no new serving thread can appear while the list is taken.
    m_stop.stop();
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        // Joined outside the lock, because serve takes m_mutex on its way out and would otherwise
        // deadlock with this thread.
        threads.swap(m_threads);
    }
    for (auto& thread : threads)
        thread.join();
    std::filesystem::remove(m_socket);
}

void FakeDiscordPeer::set_cue(Cue cue)
{
    std::lock_guard lock(m_mutex);
    m_cue = cue;
}

void FakeDiscordPeer::on_frame(std::function<void(const Frame&)> observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

void FakeDiscordPeer::accept_loop()
{
    while (wait_readable(m_listener.get(), m_stop)) {
        Fd client(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client)
            continue;
        auto connection = std::make_shared<Connection>();
        connection->socket = std::move(client);
        std::lock_guard lock(m_mutex);
        connection->number = ++m_accepted;
        // Ended connections stay in the list with open cleared; numbers start at 1 in order of
        // acceptance.
        m_connections.push_back(connection);
        m_threads.emplace_back([this, connection] { serve(connection); });
        m_changed.notify_all();
    }
}

// Writes opcode and length as little-endian 32-bit values, then the JSON text. The length counts
// bytes, not characters. Only the connection's own serving thread calls this, so replies cannot
// interleave.
bool FakeDiscordPeer::send_frame(Connection& connection, std::uint32_t opcode, const Json& body)
{
    auto text = body.dump();
    std::string bytes;
    for (std::uint32_t value : { opcode, static_cast<std::uint32_t>(text.size()) }) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    bytes += text;
    return send_all(connection.socket.get(), bytes);
}

void FakeDiscordPeer::serve(std::shared_ptr<Connection> connection)
{
    int fd = connection->socket.get();
    while (true) {
        std::array<char, 8> header {};
        if (!read_exact(fd, m_stop, header.data(), header.size()))
            break;
        auto opcode = little_u32(reinterpret_cast<const unsigned char*>(header.data()));
        auto length = little_u32(reinterpret_cast<const unsigned char*>(header.data()) + 4);
        // Checked before the buffer is allocated; a body of exactly 1 << 20 bytes still passes.
        if (length > LARGEST)
            break;
        std::string text(length, '\0');
        if (!read_exact(fd, m_stop, text.data(), length))
            break;
        // Text that is not JSON yields a discarded value instead of an exception, so the frame is
        // still recorded and later fails the is_object checks.
        Frame frame { opcode, Json::parse(text, nullptr, false), connection->number };
        Cue cue;
        std::function<void(const Frame&)> observer;
        {
            std::lock_guard lock(m_mutex);
            // Recorded before any answer goes out, so a client holding a reply can already find
            // its request in frames(). The cue is copied here too, so a change made by the
            // observer applies from the next frame.
            m_frames.push_back(frame);
            cue = m_cue;
            observer = m_observer;
        }
        m_changed.notify_all();
        // Called without the lock, so the observer may use methods that take it.
        if (observer)
            observer(frame);
        if (opcode == CLOSE)
            break;
        if (opcode == PING) {
            send_frame(*connection, PONG, frame.body);
            continue;
        }
        if (opcode == HANDSHAKE) {
            // The nonce is null because this event answers no command.
            send_frame(*connection, FRAME, Json { { "cmd", "DISPATCH" }, { "evt", "READY" }, { "nonce", nullptr },
                { "data", { { "v", 1 }, { "user", { { "id", "1" }, { "username", "tester" } } } } } });
            continue;
        }
        if (opcode != FRAME || !frame.body.is_object())
            continue;
        Json nonce = frame.body.value("nonce", Json());
        Json args = frame.body.value("args", Json::object());
        // Cues affect command frames only; handshakes and pings are answered as usual.
        if (cue == Cue::Close)
            break;
        if (cue == Cue::Error) {
            send_frame(*connection, FRAME, Json { { "cmd", "SET_ACTIVITY" }, { "evt", "ERROR" }, { "nonce", nonce },
                { "data", { { "code", 4000 }, { "message", "child \"activity\" fails because [invalid]" } } } });
            continue;
        }
        // Echoes the activity under the request's nonce, which lets the client match the reply; a
        // missing activity comes back as null.
        send_frame(*connection, FRAME, Json { { "cmd", "SET_ACTIVITY" }, { "evt", nullptr }, { "nonce", nonce },
            { "data", args.value("activity", Json()) } });
    }
    connection->socket = Fd();
    {
        std::lock_guard lock(m_mutex);
        connection->open = false;
    }
    m_changed.notify_all();
}

std::vector<FakeDiscordPeer::Frame> FakeDiscordPeer::frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

std::vector<Json> FakeDiscordPeer::activity_requests() const
{
    std::vector<Json> found;
    for (const auto& frame : frames()) {
        if (frame.opcode == FRAME && frame.body.is_object() && frame.body.value("cmd", "") == "SET_ACTIVITY")
            found.push_back(frame.body.value("args", Json::object()));
    }
    return found;
}

// The predicate runs with m_mutex held, so it must judge by the vector it is given and not call
// frames() or other locking methods.
bool FakeDiscordPeer::wait_until(
    const std::function<bool(const std::vector<Frame>&)>& done, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return done(m_frames); });
}

bool FakeDiscordPeer::wait_for_activity_requests(std::size_t count, std::chrono::milliseconds limit) const
{
    return wait_until([count](const std::vector<Frame>& frames) {
        return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(), [](const Frame& frame) {
            return frame.opcode == FRAME && frame.body.is_object() && frame.body.value("cmd", "") == "SET_ACTIVITY";
        })) >= count;
    }, limit);
}

bool FakeDiscordPeer::wait_for_connections(int accepted, int open, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] {
        auto now_open = std::count_if(m_connections.begin(), m_connections.end(), [](const auto& c) { return c->open; });
        // Accepted is a minimum but open is exact: (2, 1) holds once a second client has connected
        // and one of the two has gone.
        return m_accepted >= accepted && now_open == open;
    });
}

int FakeDiscordPeer::connections_accepted() const
{
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

int FakeDiscordPeer::connections_open() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_connections.begin(), m_connections.end(), [](const auto& c) { return c->open; }));
}

}

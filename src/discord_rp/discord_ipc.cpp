/*
 * Speaks Discord's local IPC over a Unix socket: finds a socket whose peer has the expected uid,
 * shakes hands, then sends SET_ACTIVITY commands and waits for the answer carrying the same nonce.
 * connect() must succeed before a command can. A command goes out through send(), then frames are
 * read until its own answer, a failure or the deadline. m_fd is the whole connection state: a
 * failed exchange resets it, so a half-read frame is never taken up again, and the caller has to
 * connect anew.
 */
#include "discord_rp/discord_ipc.h"

#include "core/random_hex.h"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kemra::discord_rp {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SOCKETS_PER_FOLDER = 10;

// Lowest byte first, whatever the host's byte order: 300 (0x12C) becomes 2C 01 00 00.
void put_u32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The inverse of put_u32. Each byte is widened before its shift, because a plain int could
// overflow when the top byte moves up by 24 bits.
std::uint32_t get_u32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
        | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Must run right after the failing call, before anything else can change errno.
std::string errno_text(const char* call)
{
    return fmt::format("{}: {}", call, std::strerror(errno));
}

// A connected socket at `path` whose peer runs as `uid`, or why not.
Result<UniqueFd> connect_trusted(const std::filesystem::path& path, uid_t uid)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto& text = path.native();
    // The terminating zero needs room too, hence >=: a path exactly as long as sun_path is already
    // refused.
    if (text.size() >= sizeof(address.sun_path))
        return Error { "socket path too long" };
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return Error { errno_text("socket") };
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return Error { errno_text("connect") };
    // These credentials come from the kernel, not from the peer's own word, and they are compared
    // before a single byte is sent.
    ucred peer {};
    socklen_t size = sizeof(peer);
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return Error { errno_text("SO_PEERCRED") };
    if (peer.uid != uid)
        return Error::format("the peer runs as uid {}, not {}", peer.uid, uid);
    return fd;
}

// The time left is worked out again on each round, so signals that interrupt poll do not lengthen
// the wait. Less than one millisecond left rounds down to 0 and counts as over.
bool wait_readable(int fd, Clock::time_point deadline)
{
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry { fd, POLLIN, 0 };
        int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Reads exactly `size` bytes before the deadline.
Result<void> read_exact(int fd, unsigned char* out, std::size_t size, Clock::time_point deadline)
{
    // recv may hand over only part of what was asked: for an 8-byte header arriving as 3 and 5
    // bytes, `got` goes 0, 3, 8. A size of 0, the body of an empty frame, succeeds without
    // waiting.
    std::size_t got = 0;
    while (got < size) {
        if (!wait_readable(fd, deadline))
            return Error { "no answer from Discord in time" };
        auto n = ::recv(fd, out + got, size - got, 0);
        // More than zero bytes were asked for, so zero means the peer has closed its end.
        if (n == 0)
            return Error { "Discord closed the connection" };
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return Error { errno_text("recv") };
        }
        got += static_cast<std::size_t>(n);
    }
    return {};
}

// A text member of an answer; a missing or non-text member (Discord sends
// null nonces) counts as empty.
std::string text_member(const Json& message, const char* key)
{
    auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}

std::string encode_frame(Opcode opcode, const std::string& body)
{
    std::string out;
    out.reserve(8 + body.size());
    put_u32(out, static_cast<std::uint32_t>(opcode));
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    out += body;
    return out;
}

// The order is the search order of open_socket(), and a folder reached twice keeps its first
// place. With XDG_RUNTIME_DIR=/run/user/1000, TMPDIR=/tmp and the others unset, the result has six
// folders, as the closing /tmp adds nothing new.
std::vector<std::filesystem::path> discord_socket_folders(
    const std::function<std::optional<std::string>(const char*)>& variable)
{
    std::vector<std::filesystem::path> bases;
    for (const char* name : { "XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP" }) {
        if (auto value = variable(name); value && !value->empty())
            bases.emplace_back(*value);
    }
    bases.emplace_back("/tmp");
    std::vector<std::filesystem::path> folders;
    for (const auto& base : bases) {
        for (const auto& folder : { base, base / "app" / "com.discordapp.Discord", base / "snap.discord" }) {
            bool seen = false;
            for (const auto& known : folders)
                seen = seen || known == folder;
            if (!seen)
                folders.push_back(folder);
        }
    }
    return folders;
}

DiscordIpcClient::DiscordIpcClient(IpcOptions options)
    : m_options(std::move(options))
{
}

DiscordIpcClient::~DiscordIpcClient()
{
    close();
}

// A candidate that refuses the connection or runs as another user is passed over and its reason
// dropped, so the caller sees one error however the search failed.
Result<void> DiscordIpcClient::open_socket()
{
    for (const auto& folder : m_options.folders) {
        for (int i = 0; i < SOCKETS_PER_FOLDER; ++i) {
            auto path = folder / fmt::format("discord-ipc-{}", i);
            // The error_code form keeps a path that cannot be examined from throwing; it simply
            // counts as no socket.
            std::error_code ignored;
            if (!std::filesystem::is_socket(path, ignored))
                continue;
            if (auto fd = connect_trusted(path, m_options.expected_uid)) {
                m_fd = fd.release_value();
                return {};
            }
        }
    }
    return Error { "Discord is not running" };
}

// Any earlier connection is closed first, so this also works on a connected client. One deadline
// covers the whole wait for READY: other messages before it are skipped without extending it.
Result<void> DiscordIpcClient::connect()
{
    close();
    KEMRA_TRY(open_socket());
    auto handshake = send(Opcode::Handshake, Json { { "v", 1 }, { "client_id", m_options.application_id } });
    if (handshake) {
        auto deadline = Clock::now() + m_options.reply_limit;
        while (true) {
            auto frame = read_frame(deadline);
            if (!frame) {
                handshake = frame.release_error();
                break;
            }
            if (frame.value().opcode == Opcode::Close) {
                handshake = Error { "Discord refused the handshake" };
                break;
            }
            // With exceptions off, malformed JSON yields a discarded value, which is no object and
            // is skipped like an unrelated event.
            auto message = Json::parse(frame.value().body, nullptr, false);
            if (message.is_object() && text_member(message, "evt") == "READY")
                return {};
        }
    }
    // Without this, a socket that never became ready would still make connected() answer true.
    m_fd.reset();
    return handshake;
}

Result<void> DiscordIpcClient::send(Opcode opcode, const Json& body)
{
    if (!m_fd)
        return Error { "not connected to Discord" };
    auto bytes = encode_frame(opcode, body.dump());
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE
        // would by default end the process. A short write continues from `sent`.
        auto n = ::send(m_fd.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error { errno_text("send") };
        }
        sent += static_cast<std::size_t>(n);
    }
    return {};
}

// Returns the next frame that is neither ping nor pong, all within the caller's one deadline. An
// error can leave the stream in the middle of a frame, which is why connect() and command() both
// drop the socket on one.
Result<IpcFrame> DiscordIpcClient::read_frame(Clock::time_point deadline)
{
    while (true) {
        std::array<unsigned char, 8> header {};
        KEMRA_TRY(read_exact(m_fd.get(), header.data(), header.size(), deadline));
        auto opcode = get_u32(header.data());
        auto length = get_u32(header.data() + 4);
        // Checked before the body is allocated, since the length field alone could ask for nearly
        // 4 GiB.
        if (length > MAX_FRAME_BYTES)
            return Error::format("a frame of {} bytes from Discord", length);
        std::string body(length, '\0');
        KEMRA_TRY(read_exact(m_fd.get(), reinterpret_cast<unsigned char*>(body.data()), length, deadline));
        if (opcode > static_cast<std::uint32_t>(Opcode::Pong))
            return Error::format("unknown opcode {} from Discord", opcode);
        auto kind = static_cast<Opcode>(opcode);
        // A ping wants its payload back and is no answer of ours.
        if (kind == Opcode::Ping) {
            // Framed by hand because send() takes JSON and would serialise the payload anew
            // instead of echoing its bytes.
            auto pong = encode_frame(Opcode::Pong, body);
            (void)::send(m_fd.get(), pong.data(), pong.size(), MSG_NOSIGNAL);
            continue;
        }
        if (kind == Opcode::Pong)
            continue;
        return IpcFrame { kind, std::move(body) };
    }
}

Result<ActivityAnswer> DiscordIpcClient::command(Json args)
{
    // Ties the answer to this request: with pid 4242 the second command gets 4242-2 plus a random
    // tail. When no salt can be had, the counter alone still tells this client's commands apart.
    auto nonce = fmt::format("{}-{}", m_options.pid, ++m_nonce);
    if (auto salt = random_hex(8))
        nonce += "-" + salt.value();
    auto sent = send(Opcode::Frame, Json { { "cmd", "SET_ACTIVITY" }, { "args", std::move(args) }, { "nonce", nonce } });
    if (!sent) {
        m_fd.reset();
        return sent.release_error();
    }
    // Set once, so skipped frames use up the same time: after 3 s of unrelated events a limit of 5
    // s leaves 2 s for the answer.
    auto deadline = Clock::now() + m_options.reply_limit;
    while (true) {
        auto frame = read_frame(deadline);
        if (!frame || frame.value().opcode == Opcode::Close) {
            m_fd.reset();
            if (!frame)
                return frame.release_error();
            return Error { "Discord closed the connection" };
        }
        auto message = Json::parse(frame.value().body, nullptr, false);
        if (!message.is_object() || text_member(message, "nonce") != nonce)
            continue; // an event of Discord's own, or a late answer
        if (text_member(message, "evt") == "ERROR") {
            std::string text = "refused";
            if (auto data = message.find("data"); data != message.end() && data->is_object()) {
                if (auto said = text_member(*data, "message"); !said.empty())
                    text = said;
            }
            // A refusal is a completed exchange, so the socket stays open and the caller learns of
            // it through the flag rather than an error.
            return ActivityAnswer { true, text };
        }
        return ActivityAnswer {};
    }
}

Result<ActivityAnswer> DiscordIpcClient::set_activity(const Json& activity)
{
    return command(Json { { "pid", m_options.pid }, { "activity", activity } });
}

// The same command without an activity member, which Discord takes as removing the one shown for
// this pid.
Result<ActivityAnswer> DiscordIpcClient::clear_activity()
{
    return command(Json { { "pid", m_options.pid } });
}

// Does nothing without a connection, so connect(), reconnect() and the destructor can call it in
// any state.
void DiscordIpcClient::close()
{
    if (!m_fd)
        return;
    (void)send(Opcode::Close, Json::object());
    m_fd.reset();
}

Result<void> DiscordIpcClient::reconnect()
{
    close();
    return connect();
}

}

#pragma once

#include "core/json.h"
#include "core/result.h"
#include "core/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kemra::discord_rp {

// Frame opcodes of Discord's local IPC.
enum class Opcode : std::uint32_t {
    Handshake = 0,
    Frame = 1,
    Close = 2,
    Ping = 3,
    Pong = 4,
};

// Upper bound of one frame's JSON, far above anything Discord sends.
inline constexpr std::uint32_t MAX_FRAME_BYTES = 64 * 1024;

struct IpcFrame {
    Opcode opcode { Opcode::Frame };
    std::string body;
};

// Eight bytes of header (opcode and length, both u32 little-endian), then the JSON.
std::string encode_frame(Opcode opcode, const std::string& body);

// Where Discord may have put its sockets: each of $XDG_RUNTIME_DIR, $TMPDIR,
// $TMP, $TEMP (those that are set) and /tmp, each followed by its
// app/com.discordapp.Discord (Flatpak) and snap.discord (Snap) subfolders.
std::vector<std::filesystem::path> discord_socket_folders(
    const std::function<std::optional<std::string>(const char*)>& variable);

struct IpcOptions {
    std::string application_id;
    std::vector<std::filesystem::path> folders;
    // Only a peer running as this user is trusted: a socket in a shared
    // folder such as /tmp can be planted by anyone.
    uid_t expected_uid;
    std::chrono::milliseconds reply_limit { std::chrono::seconds(5) };
    pid_t pid; // the process the activity is shown for
};

// What a SET_ACTIVITY came back with: accepted, or refused by Discord with an
// ERROR event (the link itself is fine).
struct ActivityAnswer {
    bool refused { false };
    std::string message;
};

// A client of Discord's local IPC: one Unix socket connection, one request
// at a time, each answer awaited at most `reply_limit`. Used by one thread.
class DiscordIpcClient {
public:
    explicit DiscordIpcClient(IpcOptions options);
    ~DiscordIpcClient();
    DiscordIpcClient(const DiscordIpcClient&) = delete;
    DiscordIpcClient& operator=(const DiscordIpcClient&) = delete;

    // Opens the first discord-ipc-0..9 of the folders that accepts a
    // connection from a peer of the expected user, and completes the
    // version 1 handshake (Discord answers READY).
    Result<void> connect();
    bool connected() const { return static_cast<bool>(m_fd); }

    Result<ActivityAnswer> set_activity(const Json& activity);
    Result<ActivityAnswer> clear_activity();
    // Says goodbye (best effort) and drops the connection.
    void close();
    Result<void> reconnect();

private:
    Result<void> open_socket();
    Result<void> send(Opcode opcode, const Json& body);
    Result<IpcFrame> read_frame(std::chrono::steady_clock::time_point deadline);
    Result<ActivityAnswer> command(Json args);

    IpcOptions m_options;
    UniqueFd m_fd;
    std::uint64_t m_nonce { 0 };
};

}

#pragma once

#include "core/json.h"
#include "core/result.h"
#include "core/unique_fd.h"
#include "mpv_windows/mpv_state.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::mpv_windows {

inline constexpr std::string_view IPC_NOT_CONNECTED = "IPC not connected";
inline constexpr std::string_view WRITER_CLOSED = "channel closed";
inline constexpr std::string_view REPLY_DROPPED = "Channel closed";
inline constexpr std::string_view REQUEST_TIMEOUT = "Timeout";
inline constexpr std::string_view CONNECTION_LOST = "IPC connection lost";
// The writer's queue is full: mpv has stopped reading its socket.
inline constexpr std::string_view PLAYER_NOT_ANSWERING = "Player is not answering";
inline constexpr std::size_t WRITER_CAPACITY = 32;

using EmitEvent = std::function<void(std::string_view event, const Json& payload)>;

// A bounded queue of complete lines (without their line feed) for one
// connection's writer. Senders never wait for room: a full queue means the
// player has stopped reading, and a caller waiting for it would hold its
// thread for as long as the player hangs.
class WriterChannel {
public:
    explicit WriterChannel(std::size_t capacity = WRITER_CAPACITY);

    enum class SendResult { Sent, Full, Closed };
    SendResult try_send(std::string line);
    // Waits for a line; none once the channel is closed.
    std::optional<std::string> receive();
    void close();
    bool closed() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_lines;
    std::size_t m_capacity;
    bool m_closed { false };
};

// Requests sent and not yet answered: id -> the requester's reply slot, with
// the writer channel the request went out on.
class PendingRequests {
public:
    std::future<Result<Json>> insert(std::uint64_t id, const WriterChannel* channel);
    // Answers and removes the entry; false when nobody waits for that id.
    bool complete(std::uint64_t id, Result<Json> reply);
    bool remove(std::uint64_t id);
    // Every request that went out on the channel fails with the text.
    void fail_all(const WriterChannel* channel, std::string_view text);
    std::size_t size() const;

private:
    struct Entry {
        std::promise<Result<Json>> slot;
        const WriterChannel* channel;
    };
    mutable std::mutex m_mutex;
    std::map<std::uint64_t, Entry> m_entries;
};

// One client connection to mpv's socket: a writer thread that sends the
// channel's lines and a reader thread that answers requests and turns events
// into page events. Ends when mpv closes it or when it is closed here.
class IpcConnection {
public:
    struct Parts {
        UniqueFd socket;
        std::shared_ptr<WriterChannel> writer;
        std::shared_ptr<PendingRequests> pending;
        EmitEvent emit;
        // Runs on the reader thread once the reader has ended on its own.
        std::function<void(const WriterChannel*)> on_lost;
    };
    explicit IpcConnection(Parts parts);
    ~IpcConnection();
    IpcConnection(const IpcConnection&) = delete;
    IpcConnection& operator=(const IpcConnection&) = delete;

    // A connection closed on purpose reports no loss; its waiting requests
    // fail at once. Never call it from the connection's own threads.
    void close();

private:
    void read_loop();
    void write_loop();
    void handle_line(std::string_view line);

    Parts m_parts;
    std::atomic<bool> m_closing { false };
    std::thread m_writer;
    std::thread m_reader;
};

// The socket mpv listens on: our own private folder, one name per host process.
std::filesystem::path sidecar_socket_path(MpvState& state, const std::filesystem::path& runtime_folder, pid_t host);

// Opens the socket (retrying as the timings say), checks that the peer runs
// as this user in the process `expected_peer`, replaces any earlier connection
// (closed first, so no event arrives twice), registers the observed
// properties and emits "mpv-ready".
Result<void> connect_sidecar_ipc(
    MpvState& state, EmitEvent emit, const std::filesystem::path& socket, pid_t expected_peer);
Result<void> connect_sidecar_ipc(shell::AppHandle& app, MpvState& state, const std::filesystem::path& socket);

// One request; the reply's data (null when it has none) or the failure text.
Result<Json> sidecar_ipc_request(MpvState& state, std::string_view command, const std::vector<Json>& arguments);

// Closes the current connection on purpose and refuses requests from now on.
void disconnect_sidecar_ipc(MpvState& state);

// What a page event goes through when the engine emits it from its threads.
EmitEvent app_emitter(shell::AppHandle& app);

}

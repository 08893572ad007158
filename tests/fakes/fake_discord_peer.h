#pragma once

#include "core/json.h"
#include "fakes/socket_util.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kemra::fakes {

// Discord's side of its local IPC on a Unix socket: answers the handshake
// with READY and each SET_ACTIVITY as the cue says, and records every frame
// it receives.
class FakeDiscordPeer {
public:
    enum class Cue : std::uint8_t {
        Answer, // the activity is taken
        Error,  // an ERROR event for the request's nonce
        Close,  // the connection is closed without an answer
    };

    struct Frame {
        std::uint32_t opcode;
        Json body;
        int connection; // 1 for the first connection accepted, and so on
    };

    explicit FakeDiscordPeer(std::filesystem::path socket);
    ~FakeDiscordPeer();
    FakeDiscordPeer(const FakeDiscordPeer&) = delete;
    FakeDiscordPeer& operator=(const FakeDiscordPeer&) = delete;

    const std::filesystem::path& socket() const { return m_socket; }
    void set_cue(Cue cue);
    // Called with each frame as it is recorded (on the connection's thread).
    void on_frame(std::function<void(const Frame&)> observer);

    std::vector<Frame> frames() const;
    // The args of every SET_ACTIVITY received, in order.
    std::vector<Json> activity_requests() const;
    // Waits until `done(frames)` holds or the limit passes; `done` runs
    // under the fake's lock and must not call back into it.
    bool wait_until(const std::function<bool(const std::vector<Frame>&)>& done,
        std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool wait_for_activity_requests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool wait_for_connections(int accepted, int open, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    int connections_accepted() const;
    int connections_open() const;

private:
    struct Connection;
    void accept_loop();
    void serve(std::shared_ptr<Connection> connection);
    bool send_frame(Connection& connection, std::uint32_t opcode, const Json& body);

    std::filesystem::path m_socket;
    Fd m_listener;
    StopPipe m_stop;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Cue m_cue { Cue::Answer };
    std::function<void(const Frame&)> m_observer;
    std::vector<Frame> m_frames;
    std::vector<std::shared_ptr<Connection>> m_connections;
    int m_accepted { 0 };
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

}

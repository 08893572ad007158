#pragma once

#include "core/json.h"
#include "fakes/socket_util.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kemra::fakes {

// mpv's side of its JSON IPC on a Unix socket, scripted by the test. Every
// request line is recorded; by default each is answered with "success" and
// no data. Raw bytes (half lines, bad UTF-8) and closing a connection
// mid-line let tests break the protocol on purpose.
class FakeMpvPeer {
public:
    struct Answer {
        std::string line; // sent as is
        std::chrono::milliseconds delay { 0 };
        bool line_feed { true }; // followed by a line feed
    };
    // The answers to one request line (parsed), in order; none leaves it unanswered.
    using Script = std::function<std::vector<Answer>(const Json& request)>;

    explicit FakeMpvPeer(std::filesystem::path socket);
    ~FakeMpvPeer();
    FakeMpvPeer(const FakeMpvPeer&) = delete;
    FakeMpvPeer& operator=(const FakeMpvPeer&) = delete;

    const std::filesystem::path& socket() const { return m_socket; }
    void set_script(Script script);

    // Bytes to the newest open connection, exactly as given.
    void send_raw(const std::string& bytes);
    // Closes every open connection (what mpv does when it exits).
    void close_connections();

    std::vector<Json> requests() const;
    // Requests whose command name is `name`.
    std::vector<Json> requests_named(const std::string& name) const;
    // Waits until that many requests named `name` (all requests when empty) have arrived.
    bool wait_for_requests(std::size_t count, const std::string& name = "",
        std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    int connections_accepted() const;
    int connections_open() const;

    // A reply line for a request id.
    static std::string reply(std::uint64_t id, const std::optional<Json>& data = std::nullopt,
        const std::string& error = "success");

private:
    struct Connection;
    void accept_loop();
    void serve(std::shared_ptr<Connection> connection);
    void answer(const std::shared_ptr<Connection>& connection, const Json& request);

    std::filesystem::path m_socket;
    Fd m_listener;
    StopPipe m_stop;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Script m_script;
    std::vector<Json> m_requests;
    std::vector<std::shared_ptr<Connection>> m_connections;
    int m_accepted { 0 };
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

}

/*
 * Accepts clients on a Unix socket and gives each one a thread that splits its bytes into lines,
 * records the JSON requests and answers them from the current script. Test-side calls run on other
 * threads and meet these through m_mutex, which guards the script, the records, the connection
 * list and the thread list, while each connection has its own lock for writes. No write happens
 * under m_mutex, so a slow client can't block the queries.
 */
#include "fakes/fake_mpv_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace kemra::fakes {

struct FakeMpvPeer::Connection {
    Fd socket;
    std::mutex write_mutex;
    // Guarded by m_mutex, not write_mutex; turns false when the serving thread ends, so it can lag
    // behind a shutdown.
    bool open { true };
};

FakeMpvPeer::FakeMpvPeer(std::filesystem::path socket)
    : m_socket(std::move(socket))
{
    m_listener = listen_unix(m_socket.string(), "fake mpv");
    m_acceptor = std::thread([this] { accept_loop(); });
}

FakeMpvPeer::~FakeMpvPeer()
{
    m_stop.stop();
    if (m_acceptor.joinable())
        m_acceptor.join();
    close_connections();
    // Swapped out so the joins run without m_mutex: a serving thread takes that lock on its way
    // out, and joining it with the lock held would deadlock.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (auto& thread : threads)
        thread.join();
    std::filesystem::remove(m_socket);
}

void FakeMpvPeer::set_script(Script script)
{
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

void FakeMpvPeer::accept_loop()
{
    while (wait_readable(m_listener.get(), m_stop)) {
        Fd client(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client)
            continue;
        auto connection = std::make_shared<Connection>();
        connection->socket = std::move(client);
        std::lock_guard lock(m_mutex);
        m_connections.push_back(connection);
        ++m_accepted;
        m_threads.emplace_back([this, connection] { serve(connection); });
        m_changed.notify_all();
    }
}

void FakeMpvPeer::serve(std::shared_ptr<Connection> connection)
{
    std::string buffer;
    while (recv_some(connection->socket.get(), m_stop, buffer)) {
        std::size_t end = 0;
        // One read may hold several lines or part of one: after {"a":1}\n{"b" the first is handled
        // and {"b" waits for more bytes.
        while ((end = buffer.find('\n')) != std::string::npos) {
            auto line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            auto request = Json::parse(line, nullptr, false);
            if (request.is_discarded())
                continue;
            {
                // Recorded before it is answered, so a test that has seen the reply finds the
                // request in requests().
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
                m_changed.notify_all();
            }
            answer(connection, request);
        }
    }
    std::lock_guard lock(m_mutex);
    connection->open = false;
    m_changed.notify_all();
}

void FakeMpvPeer::answer(const std::shared_ptr<Connection>& connection, const Json& request)
{
    Script script;
    {
        std::lock_guard lock(m_mutex);
        // Copied so the script runs without the lock and may itself call requests() or set_script.
        script = m_script;
    }
    std::vector<Answer> answers;
    if (script)
        answers = script(request);
    else if (request.contains("request_id"))
        answers.push_back({ reply(request["request_id"].get<std::uint64_t>()) });
    for (auto& answer : answers) {
        auto send = [connection, line = answer.line + (answer.line_feed ? "\n" : "")] {
            std::lock_guard lock(connection->write_mutex);
            if (connection->socket)
                (void)send_all(connection->socket.get(), line);
        };
        if (answer.delay.count() == 0) {
            send();
            continue;
        }
        std::lock_guard lock(m_mutex);
        // Each delay runs on its own thread from about the same moment, not after the previous
        // answer: delays of 50 and 20 ms send the second answer first.
        m_threads.emplace_back([this, send, delay = answer.delay] {
            if (!quiet_for(m_stop.read_fd(), m_stop, delay))
                return; // the peer is shutting down
            send();
        });
    }
}

void FakeMpvPeer::send_raw(const std::string& bytes)
{
    std::shared_ptr<Connection> newest;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it) {
            if ((*it)->open) {
                newest = *it;
                break;
            }
        }
    }
    if (!newest)
        return;
    std::lock_guard lock(newest->write_mutex);
    (void)send_all(newest->socket.get(), bytes);
}

void FakeMpvPeer::close_connections()
{
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        connections = m_connections;
    }
    for (auto& connection : connections) {
        std::lock_guard lock(connection->write_mutex);
        // Shut down rather than closed, so the descriptor stays valid for the serving thread,
        // whose read then ends and clears open.
        if (connection->socket)
            ::shutdown(connection->socket.get(), SHUT_RDWR);
    }
}

std::vector<Json> FakeMpvPeer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<Json> FakeMpvPeer::requests_named(const std::string& name) const
{
    std::vector<Json> out;
    for (const auto& request : requests()) {
        if (request.contains("command") && request["command"].is_array() && !request["command"].empty()
            && request["command"][0] == name)
            out.push_back(request);
    }
    return out;
}

bool FakeMpvPeer::wait_for_requests(std::size_t count, const std::string& name, std::chrono::milliseconds limit) const
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if ((name.empty() ? requests().size() : requests_named(name).size()) >= count)
            return true;
        std::unique_lock lock(m_mutex);
        // The check above takes m_mutex itself, so it must run before this lock; an arrival in
        // between is missed by the wait, and the 20 ms cap brings the next check anyway.
        m_changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    return false;
}

int FakeMpvPeer::connections_accepted() const
{
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

int FakeMpvPeer::connections_open() const
{
    std::lock_guard lock(m_mutex);
    int open = 0;
    for (const auto& connection : m_connections)
        open += connection->open ? 1 : 0;
    return open;
}

std::string FakeMpvPeer::reply(std::uint64_t id, const std::optional<Json>& data, const std::string& error)
{
    // Two-item lists with a string first make this a JSON object; the line feed is left to the
    // sender.
    Json line { { "request_id", id }, { "error", error } };
    if (data)
        line["data"] = *data;
    return line.dump();
}

}

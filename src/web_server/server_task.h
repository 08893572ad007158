#pragma once

#include "core/log.h"
#include "web_server/http_routes.h"
#include "web_server/remote_server.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kemra::web_server {

class PairedSession;

// One started server: its listener, the HTTP connections it serves and the
// paired phones. Everything but the marked members runs on the I/O thread.
class ServerTask : public std::enable_shared_from_this<ServerTask> {
public:
    ServerTask(std::shared_ptr<RemoteServer::Shared> shared, boost::asio::ip::tcp::acceptor acceptor,
        std::uint64_t number, std::function<void(std::uint64_t)> on_finished);

    std::uint64_t number() const { return m_number; }
    // Any thread.
    bool finished() const { return m_finished.load(); }
    std::size_t client_count() const;

    void spawn();
    // No new connections; paired phones end now, idle connections close and
    // a request in progress gets its answer first.
    void shutdown();
    // Closes every connection at once.
    void abort();
    void broadcast(const std::shared_ptr<const std::string>& text);

    // For the paired sessions.
    RemoteServer::Shared& shared() { return *m_shared; }
    void session_ended(const std::shared_ptr<PairedSession>& session, std::uint64_t client_id);

private:
    struct Connection {
        std::string peer;
        boost::beast::tcp_stream* stream { nullptr };
        bool busy { false }; // its request is in: answering or upgrading
    };

    boost::asio::awaitable<void> accept_loop();
    std::size_t pending_requests_from(const std::string& peer) const;
    boost::asio::awaitable<void> serve(boost::asio::ip::tcp::socket socket, std::uint64_t connection);
    boost::asio::awaitable<void> upgrade(boost::beast::tcp_stream stream, Request request, std::string peer, std::uint64_t connection);
    boost::asio::awaitable<void> refuse(boost::beast::tcp_stream& stream, const Request& request, http::status status);
    void close_connection(std::uint64_t connection);
    void maybe_finish();

    std::shared_ptr<RemoteServer::Shared> m_shared;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::uint64_t m_number;
    std::function<void(std::uint64_t)> m_on_finished;
    std::shared_ptr<spdlog::logger> m_logger;

    bool m_accepting { true };
    bool m_closing { false };
    std::uint64_t m_next_connection { 1 };
    std::map<std::uint64_t, Connection> m_connections;
    std::set<std::shared_ptr<PairedSession>> m_sessions;

    mutable std::mutex m_clients_mutex;
    std::set<std::uint64_t> m_clients; // ids of the open paired sessions
    std::atomic<bool> m_finished { false };
};

}

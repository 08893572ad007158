/*
 * Runs one started server as coroutines that share m_connections, m_sessions and m_closing.
 * accept_loop admits sockets and spawns a serve coroutine for each, which answers HTTP requests
 * until the connection ends or hands its stream to upgrade. upgrade either refuses the caller or
 * turns the socket into a PairedSession, which moves it from m_connections to m_sessions. shutdown
 * and abort set m_closing and close sockets, and the coroutines notice once their pending
 * operation completes. The task is finished when the accept loop has ended and m_connections is
 * empty.
 */
#include "web_server/server_task.h"

#include "core/constant_time.h"
#include "web_server/paired_session.h"
#include "web_server/upgrade_guard.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>

namespace kemra::web_server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr std::uint16_t NOT_PAIRED_CODE = 4001;
// A GET carries no body worth reading; this only bounds what a client sends.
constexpr std::uint64_t MAX_BODY_BYTES = 8 * 1024;
// Time to answer a close frame, and to finish the opening handshake.
constexpr auto HANDSHAKE_TIMEOUT = std::chrono::seconds(10);
// After an accept error other than a closed listener (out of descriptors).
constexpr auto ACCEPT_RETRY = std::chrono::milliseconds(100);

// Completion handler for co_spawn: a null pointer means the coroutine returned normally. The
// logger is captured by value, so the handler does not need the task to exist still.
auto on_error(std::shared_ptr<spdlog::logger> logger)
{
    return [logger](std::exception_ptr failure) {
        if (!failure)
            return;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            logger->error("[remote-server] connection ended by an error: {}", error.what());
        }
    };
}

std::string peer_address(const tcp::socket& socket)
{
    boost::system::error_code error;
    auto endpoint = socket.remote_endpoint(error);
    return error ? std::string() : endpoint.address().to_string();
}

bool paired_token(const std::map<std::string, std::string>& query, const std::string& token)
{
    auto found = query.find("token");
    return found != query.end() && !found->second.empty() && constant_time_equals(found->second, token);
}

}

ServerTask::ServerTask(std::shared_ptr<RemoteServer::Shared> shared, tcp::acceptor acceptor, std::uint64_t number,
    std::function<void(std::uint64_t)> on_finished)
    : m_shared(std::move(shared))
    , m_acceptor(std::move(acceptor))
    , m_number(number)
    , m_on_finished(std::move(on_finished))
    , m_logger(log::logger("kemra::web_server"))
{
}

std::size_t ServerTask::client_count() const
{
    // m_clients mirrors the sessions under a lock because this may be called from any thread,
    // while m_sessions belongs to the I/O thread.
    std::lock_guard lock(m_clients_mutex);
    return m_clients.size();
}

// The task must already be owned by a shared_ptr: accept_loop begins with shared_from_this, which
// throws otherwise. The caller's reference has to last until the coroutine has started.
void ServerTask::spawn()
{
    asio::co_spawn(m_acceptor.get_executor(), accept_loop(), on_error(m_logger));
}

asio::awaitable<void> ServerTask::accept_loop()
{
    auto self = shared_from_this();
    boost::system::error_code error;
    auto endpoint = m_acceptor.local_endpoint(error);
    m_logger->info("[remote-server] server task #{} listening on {}:{}", m_number, endpoint.address().to_string(),
        endpoint.port());
    while (!m_closing) {
        auto socket = co_await m_acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
        // Checked before the error: shutdown closes the acceptor, which completes this wait with
        // operation_aborted, and that is a normal stop, not an error to log.
        if (m_closing)
            break;
        if (error) {
            if (error == asio::error::operation_aborted || error == asio::error::bad_descriptor) {
                m_logger->error("[remote-server] Server task #{} error: {}", m_number, error.message());
                break;
            }
            // Out of descriptors or a connection reset before accept: the
            // listener itself is fine, so keep serving after a short pause.
            m_logger->warn("[remote-server] accept failed: {}", error.message());
            asio::steady_timer pause(m_acceptor.get_executor(), ACCEPT_RETRY);
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
            continue;
        }
        const auto& limits = m_shared->environment.limits;
        auto peer = peer_address(socket);
        // Upgraded phones have left m_connections, so the first limit covers HTTP connections
        // only. The second counts those from this address that still owe a request: with a limit
        // of 4, a fifth is closed without an answer.
        if (m_connections.size() >= limits.max_other_connections
            || pending_requests_from(peer) >= limits.max_pending_requests_per_address) {
            socket.close(error);
            continue;
        }
        auto id = m_next_connection++;
        m_connections.emplace(id, Connection { .peer = std::move(peer) });
        asio::co_spawn(m_acceptor.get_executor(), serve(std::move(socket), id), on_error(m_logger));
    }
    // Must be cleared before maybe_finish, which does nothing while it is set. If connections are
    // still open, the last one to go finishes the task instead.
    m_accepting = false;
    m_acceptor.close(error);
    maybe_finish();
}

std::size_t ServerTask::pending_requests_from(const std::string& peer) const
{
    return static_cast<std::size_t>(std::count_if(m_connections.begin(), m_connections.end(),
        [&](const auto& entry) { return !entry.second.busy && entry.second.peer == peer; }));
}

asio::awaitable<void> ServerTask::serve(tcp::socket socket, std::uint64_t connection)
{
    auto self = shared_from_this();
    const auto& limits = m_shared->environment.limits;
    auto peer = m_connections[connection].peer;
    beast::tcp_stream stream(std::move(socket));
    // shutdown and abort reach the socket through this raw pointer to a coroutine local. It has to
    // be updated before the next suspension whenever the stream moves, and the entry erased before
    // the stream is destroyed.
    m_connections[connection].stream = &stream;
    // Kept across requests because one read may already have taken in the start of the next
    // request.
    beast::flat_buffer buffer;
    boost::system::error_code error;
    while (!m_closing) {
        // The deadline covers the whole read, so a head sent a byte at a
        // time is cut off as surely as silence.
        stream.expires_after(limits.request_deadline);
        http::request_parser<http::string_body> parser;
        parser.header_limit(limits.max_header_bytes);
        parser.body_limit(MAX_BODY_BYTES);
        co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, error));
        if (error) {
            if (error == http::error::header_limit) {
                // Busy keeps shutdown from closing the socket before the refusal is written.
                m_connections[connection].busy = true;
                co_await refuse(stream, parser.get(), http::status::request_header_fields_too_large);
            } else if (error == http::error::body_limit) {
                m_connections[connection].busy = true;
                co_await refuse(stream, parser.get(), http::status::payload_too_large);
            }
            break;
        }
        m_connections[connection].busy = true;
        auto request = parser.release();
        if (target_path(request.target()) == SOCKET_PATH && websocket::is_upgrade(request)) {
            // The stream now belongs to upgrade, which also removes the connection entry, so the
            // cleanup below must not run.
            co_await upgrade(std::move(stream), std::move(request), std::move(peer), connection);
            co_return;
        }
        auto response = route_request(request);
        // An answer sent during a stop tells the client that the connection will close. A stop
        // that arrives during the write is caught by the loop condition instead.
        response.keep_alive(request.keep_alive() && !m_closing);
        co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, error));
        m_connections[connection].busy = false;
        if (error || !response.keep_alive())
            break;
    }
    stream.socket().shutdown(tcp::socket::shutdown_send, error);
    stream.close();
    close_connection(connection);
}

asio::awaitable<void> ServerTask::refuse(beast::tcp_stream& stream, const Request& request, http::status status)
{
    auto response = refusal(request, status);
    if (status == http::status::too_many_requests)
        response.set(http::field::retry_after, "60");
    response.keep_alive(false);
    boost::system::error_code error;
    // The request deadline set by serve still runs here, so a client that does not take the answer
    // cannot hold the connection open.
    co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, error));
}

asio::awaitable<void> ServerTask::upgrade(beast::tcp_stream stream, Request request, std::string peer, std::uint64_t connection)
{
    auto self = shared_from_this();
    m_connections[connection].stream = &stream;
    auto& shared = *m_shared;
    const auto& limits = shared.environment.limits;

    std::optional<std::string_view> origin;
    if (auto found = request.find(http::field::origin); found != request.end())
        origin = found->value();
    // The order decides what is counted: a foreign origin, a blocked address and a malformed query
    // end the chain before the token is examined, so they add no failure. A blocked address is
    // refused even with the right token. A wrong token is recorded but leaves the status at
    // switching_protocols, so the handshake completes and the client gets a close code.
    auto status = http::status::switching_protocols;
    auto query = parse_query(request.target());
    auto now = shared.environment.now();
    bool paired = false;
    auto full = [&] { return m_sessions.size() >= limits.max_paired_sessions; };
    if (!origin_allowed(origin, request[http::field::host]))
        status = http::status::forbidden;
    else if (shared.failed_upgrades.blocked(peer, now))
        status = http::status::too_many_requests;
    else if (!query)
        status = http::status::bad_request;
    else if (paired = paired_token(*query, shared.environment.token()); !paired)
        shared.failed_upgrades.record_failure(peer, now);
    else if (full())
        status = http::status::service_unavailable;

    if (status != http::status::switching_protocols) {
        co_await refuse(stream, request, status);
        stream.close();
        close_connection(connection);
        co_return;
    }

    websocket::stream<beast::tcp_stream> socket(std::move(stream));
    m_connections[connection].stream = &beast::get_lowest_layer(socket);
    // The WebSocket has its own timers; the request deadline left on the TCP stream would
    // otherwise cut the session off.
    beast::get_lowest_layer(socket).expires_never();
    websocket::stream_base::timeout timeouts {};
    timeouts.handshake_timeout = HANDSHAKE_TIMEOUT;
    timeouts.idle_timeout = limits.idle;
    timeouts.keep_alive_pings = true; // a quiet phone answers pings, a vanished one does not
    socket.set_option(timeouts);
    // Bounds a whole message, however many frames carry it.
    socket.read_message_max(limits.max_frame_bytes);

    boost::system::error_code error;
    co_await socket.async_accept(request, asio::redirect_error(asio::use_awaitable, error));
    // Other handshakes ran meanwhile: the cap is checked again here, with no
    // suspension before the session is counted, so they cannot overshoot it.
    bool over_cap = paired && full();
    if (error || m_closing || !paired || over_cap) {
        // Nothing a refused socket sends is read: it gets its close frame
        // and is dropped.
        if (!error && !m_closing) {
            // An unpaired client gets NOT_PAIRED_CODE even when the sessions are full, because
            // over_cap requires paired. The cast is needed since close_code has no enumerator for
            // this value.
            auto reason = over_cap ? websocket::close_reason(websocket::close_code::try_again_later, "too many phones")
                                   : websocket::close_reason(static_cast<websocket::close_code>(NOT_PAIRED_CODE), "not paired");
            co_await socket.async_close(reason, asio::redirect_error(asio::use_awaitable, error));
        }
        beast::get_lowest_layer(socket).close();
        close_connection(connection);
        co_return;
    }

    // An upgraded phone is no longer an HTTP connection: a stop ends it
    // through its session rather than waiting for it.
    m_connections.erase(connection);
    auto client_id = shared.next_client_id.fetch_add(1);
    {
        std::lock_guard lock(m_clients_mutex);
        m_clients.insert(client_id);
    }
    shared.raise("remote://client", Json { { "event", "connected" }, { "clientId", client_id } });
    auto session = std::make_shared<PairedSession>(std::move(socket), client_id, self, limits.broadcast_backlog);
    m_sessions.insert(session);
    // Started last: a session that ends at once is then already in both sets for session_ended to
    // remove, and its disconnected event follows the connected one.
    session->start();
    maybe_finish();
}

void ServerTask::session_ended(const std::shared_ptr<PairedSession>& session, std::uint64_t client_id)
{
    m_sessions.erase(session);
    {
        std::lock_guard lock(m_clients_mutex);
        m_clients.erase(client_id);
    }
    m_shared->raise("remote://client", Json { { "event", "disconnected" }, { "clientId", client_id } });
}

void ServerTask::broadcast(const std::shared_ptr<const std::string>& text)
{
    // A session that falls behind ends inside deliver, which changes the set.
    auto sessions = m_sessions;
    for (const auto& session : sessions)
        session->deliver(text);
}

void ServerTask::shutdown()
{
    m_closing = true;
    boost::system::error_code ignored;
    m_acceptor.close(ignored);
    auto sessions = m_sessions;
    for (const auto& session : sessions)
        session->end();
    for (auto& [id, connection] : m_connections) {
        // Closing makes the pending read fail, and serve erases the entry later, so the map does
        // not change during this loop. A null stream means serve has not started yet; it will see
        // m_closing.
        if (!connection.busy && connection.stream)
            connection.stream->socket().close(ignored);
    }
}

void ServerTask::abort()
{
    shutdown();
    boost::system::error_code ignored;
    for (auto& [id, connection] : m_connections) {
        if (connection.stream)
            connection.stream->socket().close(ignored);
    }
}

void ServerTask::close_connection(std::uint64_t connection)
{
    m_connections.erase(connection);
    maybe_finish();
}

void ServerTask::maybe_finish()
{
    // Paired sessions are not waited for. The exchange lets the callback run once, although
    // several paths call this.
    if (m_accepting || !m_connections.empty() || m_finished.exchange(true))
        return;
    m_logger->info("[remote-server] server task #{} stopped", m_number);
    if (m_on_finished)
        m_on_finished(m_number);
}

}

/*
 * Runs one phone's WebSocket as two coroutines on the socket's executor, a reader and a writer.
 * The reader checks each text frame and raises it as an event; the writer sends the queue that
 * deliver fills and sleeps on a timer while it is empty. Both loops and a full queue lead to end,
 * which closes the socket so that the other loop stops too.
 */
#include "web_server/paired_session.h"

#include "web_server/server_task.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace kemra::web_server {

namespace asio = boost::asio;
namespace beast = boost::beast;

// Counts brackets in one pass without recursion, skipping those inside strings and honouring
// backslash escapes. For {"a":["]"]} the depth goes 1, 2, the quoted bracket is ignored, and the
// answer is 2. The text need not be valid JSON: surplus closing brackets leave the depth at 0.
std::size_t json_nesting_depth(std::string_view text)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

PairedSession::PairedSession(beast::websocket::stream<beast::tcp_stream> socket, std::uint64_t client_id,
    std::shared_ptr<ServerTask> task, std::size_t backlog)
    : m_socket(std::move(socket))
    , m_client_id(client_id)
    , m_task(std::move(task))
    , m_backlog(backlog)
    , m_wake(m_socket.get_executor())
{
    // The timer serves as a signal and not as a clock: it is not meant to expire, and cancelling
    // it wakes the writer.
    m_wake.expires_at(asio::steady_timer::time_point::max());
}

void PairedSession::start()
{
    auto executor = m_socket.get_executor();
    asio::co_spawn(executor, read_frames(), asio::detached);
    asio::co_spawn(executor, write_broadcasts(), asio::detached);
}

void PairedSession::deliver(const std::shared_ptr<const std::string>& text)
{
    if (m_ended)
        return;
    if (m_pending.size() >= m_backlog) {
        // Skipping ahead would leave the phone with a state it never saw
        // built; it reconnects and asks for the whole state instead.
        end();
        return;
    }
    m_pending.push_back(text);
    m_wake.cancel();
}

// The flag is set first, so later calls return at once and the task hears of the end a single
// time. Closing the socket makes a pending read or write fail.
void PairedSession::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_pending.clear();
    m_wake.cancel();
    boost::system::error_code ignored;
    beast::get_lowest_layer(m_socket).socket().close(ignored);
    m_task->session_ended(shared_from_this(), m_client_id);
}

asio::awaitable<void> PairedSession::read_frames()
{
    auto self = shared_from_this();
    auto& shared = m_task->shared();
    boost::system::error_code error;
    while (!m_ended) {
        beast::flat_buffer buffer;
        co_await m_socket.async_read(buffer, asio::redirect_error(asio::use_awaitable, error));
        if (error || m_ended)
            break;
        if (!m_socket.got_text())
            continue;
        auto text = beast::buffers_to_string(buffer.data());
        if (json_nesting_depth(text) > MAX_JSON_DEPTH)
            continue;
        // With exceptions turned off, malformed text gives a discarded value; the frame is dropped
        // and the session goes on.
        auto payload = Json::parse(text, nullptr, false);
        if (payload.is_discarded())
            continue;
        shared.raise("remote://cmd", payload);
    }
    end();
}

asio::awaitable<void> PairedSession::write_broadcasts()
{
    auto self = shared_from_this();
    boost::system::error_code error;
    m_socket.text(true);
    while (!m_ended) {
        if (m_pending.empty()) {
            co_await m_wake.async_wait(asio::redirect_error(asio::use_awaitable, error));
            continue;
        }
        // Held here for the whole write, because the buffer only points into the string and end
        // may clear the queue meanwhile.
        auto text = std::move(m_pending.front());
        m_pending.pop_front();
        co_await m_socket.async_write(asio::buffer(*text), asio::redirect_error(asio::use_awaitable, error));
        if (error)
            break;
    }
    end();
}

}

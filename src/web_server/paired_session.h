#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace kemra::web_server {

class ServerTask;

// One paired phone: its frames go to the page as "remote://cmd", and every
// broadcast goes to it in order. It ends at the first of: the phone leaves,
// a write fails, the phone falls `backlog` messages behind, the server stops.
class PairedSession : public std::enable_shared_from_this<PairedSession> {
public:
    PairedSession(boost::beast::websocket::stream<boost::beast::tcp_stream> socket, std::uint64_t client_id,
        std::shared_ptr<ServerTask> task, std::size_t backlog);

    void start();
    void deliver(const std::shared_ptr<const std::string>& text);
    void end();

private:
    boost::asio::awaitable<void> read_frames();
    boost::asio::awaitable<void> write_broadcasts();

    boost::beast::websocket::stream<boost::beast::tcp_stream> m_socket;
    std::uint64_t m_client_id;
    std::shared_ptr<ServerTask> m_task;
    std::size_t m_backlog;
    std::deque<std::shared_ptr<const std::string>> m_pending;
    boost::asio::steady_timer m_wake;
    bool m_ended { false };
};

// Frames nested deeper than this are dropped: a 64 KiB frame of brackets
// would otherwise recurse through the JSON writer on the way to the page.
inline constexpr std::size_t MAX_JSON_DEPTH = 256;
std::size_t json_nesting_depth(std::string_view text);

}

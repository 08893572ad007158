#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <variant>

namespace kemra::web_server {

// A listening socket on the address: address reuse on (a restart right after a
// stop finds the port in TIME_WAIT), never port sharing, a backlog of 128. On
// failure the socket is closed and the system's error returned.
std::variant<boost::asio::ip::tcp::acceptor, boost::system::error_code> try_bind_port(
    boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& address);

}

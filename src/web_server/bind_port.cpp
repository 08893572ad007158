/*
 * Opens, configures, binds and listens in turn; each step runs only if those before it succeeded,
 * so the error returned is the first one.
 */
#include "web_server/bind_port.h"

namespace kemra::web_server {

namespace {

constexpr int BACKLOG = 128;

}

std::variant<boost::asio::ip::tcp::acceptor, boost::system::error_code> try_bind_port(
    boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& address)
{
    boost::asio::ip::tcp::acceptor acceptor(io);
    boost::system::error_code error;
    acceptor.open(address.protocol(), error);
    if (!error)
        acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor.bind(address, error);
    if (!error)
        acceptor.listen(BACKLOG, error);
    if (error) {
        // A separate code, so that closing cannot overwrite the error to return.
        boost::system::error_code ignored;
        acceptor.close(ignored);
        return error;
    }
    return acceptor;
}

}

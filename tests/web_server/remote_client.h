#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kemra::testing {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;
using address_v4 = boost::asio::ip::address_v4;

// The whole of 127/8 is loopback: another address there is another client.
inline address_v4 loopback_address(unsigned last)
{
    return address_v4(address_v4::loopback().to_uint() - 1 + last);
}

// Connects from `from` to the server on 127.0.0.1.
inline void connect_from(beast::tcp_stream& stream, std::uint16_t port, address_v4 from)
{
    stream.socket().open(tcp::v4());
    stream.socket().bind(tcp::endpoint(from, 0));
    stream.connect(tcp::endpoint(address_v4::loopback(), port));
}

// A blocking HTTP GET (or other method) to the server on loopback.
inline http::response<http::string_body> http_request(std::uint16_t port, http::verb method, const std::string& target,
    std::map<std::string, std::string> headers = {}, address_v4 from = address_v4::loopback())
{
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(10));
    connect_from(stream, port, from);
    http::request<http::empty_body> request { method, target, 11 };
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : headers)
        request.set(name, value);
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return response;
}

// One phone: a WebSocket client on loopback with a read time-out, so a test
// that expects a frame fails instead of hanging.
class RemoteClient {
public:
    struct Frame {
        bool ok { false };
        std::string text;
        beast::error_code error;
    };

    // Connects and upgrades; `refused` holds the HTTP status when the server
    // answered the upgrade with a refusal instead.
    explicit RemoteClient(std::uint16_t port, const std::string& target, std::map<std::string, std::string> headers = {},
        address_v4 from = address_v4::loopback())
        : m_socket(m_io)
    {
        beast::get_lowest_layer(m_socket).expires_after(std::chrono::seconds(10));
        connect_from(beast::get_lowest_layer(m_socket), port, from);
        m_socket.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
            for (const auto& [name, value] : headers)
                request.set(name, value);
        }));
        websocket::response_type response;
        beast::error_code error;
        m_socket.handshake(response, "127.0.0.1:" + std::to_string(port), target, error);
        if (error)
            refused = response.result_int();
        beast::get_lowest_layer(m_socket).expires_never();
    }

    bool open() const { return !refused && m_socket.is_open(); }

    void send(const std::string& text, bool binary = false)
    {
        m_socket.binary(binary);
        m_socket.write(boost::asio::buffer(text));
    }

    // The next frame; on a close, an error or the time-out, `ok` false with
    // the error (beast::error::timeout for the time-out).
    Frame read(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        Frame frame;
        beast::flat_buffer buffer;
        bool done = false;
        m_socket.async_read(buffer, [&](beast::error_code error, std::size_t) {
            frame.error = error;
            done = true;
        });
        m_io.restart();
        m_io.run_for(limit);
        if (!done) {
            beast::error_code ignored;
            beast::get_lowest_layer(m_socket).socket().cancel(ignored);
            m_io.restart();
            m_io.run();
            frame.error = beast::error::timeout;
        }
        frame.ok = !frame.error;
        if (frame.ok)
            frame.text = beast::buffers_to_string(buffer.data());
        return frame;
    }

    // Reads until the stream ends; true when it ended by a close frame or a drop.
    bool ended()
    {
        while (true) {
            auto frame = read();
            if (!frame.ok)
                return frame.error != beast::error::timeout;
        }
    }

    websocket::close_reason close_reason() const { return m_socket.reason(); }

    std::optional<unsigned> refused;

private:
    boost::asio::io_context m_io;
    websocket::stream<beast::tcp_stream> m_socket;
};

}

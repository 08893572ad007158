/*
 * Serves XMLTV guides over loopback HTTP, with deliveries that compress, slow down, misstate or
 * break off the transfer. Each connection carries one request: serve() reads its head, notes the
 * user agent, looks the path up among redirects and routes, and passes a found route to
 * send_guide(), which writes the head and then the body in pieces. Tests change the tables while
 * connection threads read them, so both sides take the mutex. Stopping the listener ends waits and
 * the sending loop.
 */
#include "fakes/xmltv_server.h"

#include "fakes/gzip.h"

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kemra::fakes {

namespace {

// The cast to unsigned char matters: std::tolower() is undefined for negative values, which bytes
// above 127 can be as plain char.
std::string lower(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const char* reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Only arms the reset: with lingering on and a time of zero, the later close() drops unsent data
// and sends RST in place of a normal end. That close happens when serve() lets go of its
// connection.
void reset_connection(int fd)
{
    linger option { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
}

}

std::string XmltvServer::gzip(std::string_view text)
{
    return fakes::gzip(text, 6);
}

XmltvServer::XmltvServer()
    : m_listener([this](Fd connection) { serve(std::move(connection)); })
{
}

XmltvServer::~XmltvServer() = default;

std::string XmltvServer::url(std::string_view path) const
{
    return fmt::format("http://127.0.0.1:{}{}", port(), path);
}

void XmltvServer::route(std::string path, GuideRoute route)
{
    std::lock_guard lock(m_mutex);
    m_routes[std::move(path)] = std::move(route);
}

void XmltvServer::redirect(std::string path, std::string location)
{
    std::lock_guard lock(m_mutex);
    m_redirects[std::move(path)] = std::move(location);
}

std::string XmltvServer::last_user_agent() const
{
    std::lock_guard lock(m_mutex);
    return m_last_user_agent;
}

void XmltvServer::serve(Fd connection)
{
    std::string head;
    if (read_http_head(connection.get(), m_listener.stop(), head) == std::string::npos)
        return;
    // Counts a request once its whole head has arrived; clients that leave earlier are not
    // counted.
    ++m_request_count;
    auto line_end = head.find("\r\n");
    auto first_space = head.find(' ');
    auto second_space = head.find(' ', first_space + 1);
    std::string target = head.substr(first_space + 1, second_space - first_space - 1);
    // The query plays no part in the lookup: `/guide.xml?x=1` is found as `/guide.xml`. Without a
    // `?`, find() gives npos and substr() keeps the whole target.
    std::string path = target.substr(0, target.find('?'));

    std::string agent;
    for (std::size_t pos = line_end + 2; pos < head.size();) {
        auto end = head.find("\r\n", pos);
        // An empty line is the end of the headers.
        if (end == std::string::npos || end == pos)
            break;
        auto line = std::string_view(head).substr(pos, end - pos);
        auto colon = line.find(':');
        if (colon != std::string_view::npos && lower(line.substr(0, colon)) == "user-agent")
            agent = std::string(line.substr(colon + 2));
        pos = end + 2;
    }

    GuideRoute route;
    std::string location;
    bool found = false;
    {
        // The route is copied out so that the mutex is free during the transfer, which may be
        // slow, and a change by route() can't touch an answer under way. A redirect wins over a
        // guide on the same path.
        std::lock_guard lock(m_mutex);
        m_last_user_agent = agent;
        if (auto redirect = m_redirects.find(path); redirect != m_redirects.end()) {
            location = redirect->second;
        } else if (auto guide = m_routes.find(path); guide != m_routes.end()) {
            route = guide->second;
            found = true;
        }
    }
    if (!location.empty()) {
        send_all(connection.get(),
            fmt::format("HTTP/1.1 302 Found\r\nLocation: {}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", location));
        return;
    }
    if (!found) {
        send_all(connection.get(), "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
        return;
    }
    send_guide(connection.get(), route);
}

void XmltvServer::send_guide(int fd, const GuideRoute& route)
{
    // A guide from a file is sent as it stands, so for the gzip deliveries the file must already
    // be compressed.
    bool compressed = route.delivery == GuideDelivery::Gzip || route.delivery == GuideDelivery::GzipWithoutHeader;
    std::string body = compressed && route.file.empty() ? gzip(route.body) : route.body;
    // Two gzip members back to back, which a reader must decode as one text; 5 bytes are split
    // into 2 and 3.
    if (route.delivery == GuideDelivery::GzipMembers) {
        std::string_view text(route.body);
        body = gzip(text.substr(0, text.size() / 2)) + gzip(text.substr(text.size() / 2));
    }
    std::uint64_t size = route.file.empty() ? body.size() : std::filesystem::file_size(route.file);

    std::string head = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\n", route.status, reason(route.status),
        route.content_type);
    if (route.delivery == GuideDelivery::Gzip)
        head += "Content-Encoding: gzip\r\n";
    for (const auto& [name, value] : route.headers)
        head += fmt::format("{}: {}\r\n", name, value);
    // ShortLength promises 1000 bytes that never come: a 500-byte body is announced as 1500, and
    // the connection then closes early.
    std::uint64_t announced = route.delivery == GuideDelivery::ShortLength ? size + 1000 : size;
    head += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", announced);
    if (!send_all(fd, head))
        return;

    // Reset sends half of what the head announced, 250 bytes of 501.
    std::uint64_t limit = route.delivery == GuideDelivery::Reset ? size / 2 : size;
    std::size_t piece = route.delivery == GuideDelivery::Slow ? route.piece_bytes : 256 * 1024;
    int file = -1;
    if (!route.file.empty())
        file = ::open(route.file.c_str(), O_RDONLY | O_CLOEXEC);
    std::string buffer;
    std::uint64_t sent = 0;
    while (sent < limit && !m_listener.stopped()) {
        // The last piece is cut to what remains: 600000 bytes go out as 262144, 262144 and 75712.
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(piece, limit - sent));
        std::string_view data;
        if (file >= 0) {
            buffer.resize(count);
            auto got = ::read(file, buffer.data(), count);
            if (got <= 0)
                break;
            data = std::string_view(buffer.data(), static_cast<std::size_t>(got));
        } else {
            data = std::string_view(body).substr(sent, count);
        }
        if (!send_all(fd, data))
            break;
        sent += data.size();
        // No pause follows the last piece. The wait also ends the transfer when the client sends
        // something or leaves, or the server stops.
        if (route.delivery == GuideDelivery::Slow && sent < limit) {
            if (!quiet_for(fd, m_listener.stop(), route.piece_delay))
                break;
        }
    }
    if (file >= 0)
        ::close(file);
    if (route.delivery == GuideDelivery::Reset) {
        // Give the client time to read what was sent before the reset discards it.
        wait_readable(fd, m_listener.stop(), 100);
        reset_connection(fd);
    }
}

}

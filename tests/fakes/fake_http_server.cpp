/*
 * Answers HTTP/1.1 requests over a loopback listener, one for each connection, with built-in,
 * custom or deliberately broken responses. The listener hands a connection to serve(), which reads
 * and parses the request, records it, lets answer() build a FakeResponse and passes that to
 * send_response(), which turns its fields into bytes, pauses or silence. Routes and recorded
 * requests are shared between the connections and the test, so m_mutex guards both, but it is not
 * held while a handler runs or a response is sent. The stalling, pausing and endless modes also
 * watch the listener's stop signal, so they end with the server.
 */
#include "fakes/fake_http_server.h"

#include "fakes/gzip.h"

#include <brotli/encode.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace kemra::fakes {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7f can have.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            // Turns two hex digits into one byte, so "%2F" becomes '/'. The loop's own increment
            // steps past the third character. A '%' with fewer than two characters after it is
            // copied as it stands.
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else if (text[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// A status not listed still gets a phrase, so /status/418 is sent as "418 Status".
const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Splits the head into the request line and headers, filling the request as it goes. It returns
// false when the first line lacks two separate spaces, and serve() then drops the connection
// without recording or answering anything. Header names keep the case they were sent in, and
// repeated headers stay separate and in order.
bool parse_request(std::string_view head, FakeRequest& request)
{
    auto line_end = head.find("\r\n");
    auto request_line = head.substr(0, line_end);
    auto first = request_line.find(' ');
    auto second = request_line.rfind(' ');
    if (first == std::string_view::npos || second == first)
        return false;
    request.method = std::string(request_line.substr(0, first));
    request.target = std::string(request_line.substr(first + 1, second - first - 1));
    auto question = request.target.find('?');
    // Without a '?' the position is npos, so the path is the whole target. It is not
    // percent-decoded, unlike the query, and routes are matched against this raw form.
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) {
        std::string_view query(request.target);
        query.remove_prefix(question + 1);
        while (!query.empty()) {
            auto amp = query.find('&');
            auto pair = query.substr(0, amp);
            auto eq = pair.find('=');
            // A later duplicate overwrites an earlier one, and a name without '=' gets an empty
            // value: "a=1&b&a=2" ends as a="2" and b="".
            request.query[percent_decode(pair.substr(0, eq))]
                = eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
            if (amp == std::string_view::npos)
                break;
            query.remove_prefix(amp + 1);
        }
    }
    std::size_t at = line_end + 2;
    while (at < head.size()) {
        auto end = head.find("\r\n", at);
        if (end == std::string_view::npos)
            end = head.size();
        auto line = head.substr(at, end - at);
        auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            auto value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        at = end + 2;
    }
    return true;
}

}

std::string FakeRequest::header(std::string_view name) const
{
    auto wanted = lower(name);
    for (const auto& [key, value] : headers) {
        if (lower(key) == wanted)
            return value;
    }
    return {};
}

// Each accepted connection is moved into serve(), which owns the descriptor until it returns.
FakeHttpServer::FakeHttpServer()
    : m_listener([this](Fd connection) { serve(std::move(connection)); })
{
}

FakeHttpServer::~FakeHttpServer() = default;

std::string FakeHttpServer::url(std::string_view path) const
{
    // The path is appended directly after the port, so it has to start with '/'.
    return fmt::format("http://127.0.0.1:{}{}", port(), path);
}

// The path is matched exactly and without a query. Adding the same path again replaces its
// handler, and this may be done while the server is running.
void FakeHttpServer::route(std::string path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_routes[std::move(path)] = std::move(handler);
}

// Returns a copy made under the lock, so the caller's list does not change when further requests
// arrive.
std::vector<FakeRequest> FakeHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

const std::string& FakeHttpServer::compressed_text()
{
    // Built once on first use and then shared; initialisation of a local static is thread-safe, so
    // concurrent connections may call this. The 200 similar lines make the compressed body clearly
    // smaller than the text.
    static const std::string text = [] {
        std::string out;
        for (int i = 0; i < 200; ++i)
            out += fmt::format("line {} of a body worth compressing\n", i);
        return out;
    }();
    return text;
}

std::string FakeHttpServer::gzip(std::string_view text)
{
    // The qualifier selects the free function; a plain gzip here would find this member first.
    return fakes::gzip(text, Z_BEST_COMPRESSION);
}

std::string FakeHttpServer::brotli(std::string_view text)
{
    // The size goes in as the capacity of the output buffer and comes back as the number of bytes
    // written, which is why the string is shrunk afterwards.
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
            reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli failed");
    out.resize(size);
    return out;
}

void FakeHttpServer::serve(Fd connection)
{
    std::string data;
    auto head_end = read_http_head(connection.get(), m_listener.stop(), data);
    if (head_end == std::string::npos)
        return;
    FakeRequest request;
    if (!parse_request(std::string_view(data).substr(0, head_end), request))
        return;
    std::size_t length = 0;
    if (auto declared = request.header("Content-Length"); !declared.empty())
        length = std::stoul(declared);
    // Reading the head may already have brought in part of the body, so whatever follows the
    // four-byte blank-line ending is kept and the loop fetches only the remainder. If the client
    // leaves before that, the request is neither recorded nor answered.
    request.body = data.substr(head_end + 4);
    while (request.body.size() < length) {
        if (!recv_some(connection.get(), m_listener.stop(), request.body))
            return;
    }
    {
        // Recorded before the answer is sent, so a test that has received a response will find its
        // request in requests(), and stalled requests show up there too.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    send_response(connection.get(), answer(request));
}

FakeResponse FakeHttpServer::answer(const FakeRequest& request)
{
    // The handler is copied under the lock, so it stays valid for the call even if route()
    // replaces the entry meanwhile.
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        if (auto custom = m_routes.find(request.path); custom != m_routes.end())
            handler = custom->second;
    }
    // Outside the lock, so a handler that holds its answer back holds back no other request.
    if (handler)
        return handler(request);
    const auto& path = request.path;
    FakeResponse response;
    response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    if (path.starts_with("/status/")) {
        response.status = std::stoi(path.substr(8));
        response.body = fmt::format("status {}", response.status);
    } else if (path == "/headers") {
        response.headers.emplace_back("X-Fake-One", "1");
        response.headers.emplace_back("X-Fake-Multi", "a");
        response.headers.emplace_back("X-Fake-Multi", "b");
        for (const auto& [name, value] : request.headers)
            response.body += fmt::format("{}: {}\n", lower(name), value);
    } else if (path == "/echo") {
        response.body = request.method + "\n" + request.body;
    } else if (path == "/gzip") {
        response.headers.emplace_back("Content-Encoding", "gzip");
        response.body = gzip(compressed_text());
    } else if (path == "/brotli") {
        response.headers.emplace_back("Content-Encoding", "br");
        response.body = brotli(compressed_text());
    } else if (path == "/bytes") {
        // Overwrites the Content-Type added above instead of appending a second one.
        response.headers[0].second = "application/octet-stream";
        for (int i = 0; i < 256; ++i)
            response.body.push_back(static_cast<char>(i));
    } else if (path.starts_with("/redirect/")) {
        int remaining = std::stoi(path.substr(10));
        if (remaining <= 0) {
            response.body = "redirected";
        } else {
            response.status = 302;
            // Counts down by one for each hop: /redirect/2 leads to /redirect/1, then to
            // /redirect/0, which answers 200.
            response.headers.emplace_back("Location", fmt::format("/redirect/{}", remaining - 1));
        }
    } else if (path == "/redirect-to") {
        response.status = 302;
        auto target = request.query.find("target");
        response.headers.emplace_back("Location", target == request.query.end() ? "/" : target->second);
    } else if (path == "/slow") {
        int chunks = request.query.contains("chunks") ? std::stoi(request.query.at("chunks")) : 3;
        int delay = request.query.contains("delay_ms") ? std::stoi(request.query.at("delay_ms")) : 100;
        for (int i = 0; i < chunks; ++i)
            response.chunks.push_back(fmt::format("chunk {}\n", i));
        response.chunk_delay = std::chrono::milliseconds(delay);
    } else if (path == "/stall") {
        // An explicit length keeps send_response() from announcing the real 10 bytes, so the
        // client goes on waiting for the other 90.
        response.headers.emplace_back("Content-Length", "100");
        response.body = std::string(10, 'x');
        response.stall_after_body = true;
    } else if (path == "/stall-head") {
        response.stall_before_head = true;
    } else if (path == "/endless") {
        response.endless_piece = std::string(1024, 'x') + "endless\n";
    } else {
        response.status = 404;
        response.body = "not found";
    }
    return response;
}

void FakeHttpServer::send_response(int fd, const FakeResponse& response)
{
    // Reads and discards whatever the client still sends, so that its closing the connection is
    // noticed as a recv() result of 0.
    auto wait_for_leave = [&] {
        char sink[256];
        while (wait_readable(fd, m_listener.stop())) {
            if (::recv(fd, sink, sizeof sink, 0) <= 0)
                return;
        }
    };
    if (response.stall_before_head) {
        wait_for_leave();
        return;
    }
    bool endless = !response.endless_piece.empty();
    // Chunked framing takes the place of `body`, which is then not sent, and endless_piece takes
    // precedence over `chunks`.
    bool chunked = !response.chunks.empty() || endless;
    bool has_length = std::any_of(response.headers.begin(), response.headers.end(),
        [](const auto& header) { return lower(header.first) == "content-length"; });
    std::string head = fmt::format("HTTP/1.1 {} {}\r\n", response.status, reason(response.status));
    for (const auto& [name, value] : response.headers)
        head += fmt::format("{}: {}\r\n", name, value);
    if (chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!has_length)
        head += fmt::format("Content-Length: {}\r\n", response.body.size());
    head += "Connection: close\r\n\r\n";
    if (!send_all(fd, head))
        return;
    if (endless) {
        // Waits for room in poll(), so a client that holds the connection
        // without reading cannot keep the server from stopping.
        const std::string chunk = fmt::format("{:x}\r\n{}\r\n", response.endless_piece.size(), response.endless_piece);
        std::string_view rest = chunk;
        for (;;) {
            pollfd waiting[2] = { { fd, POLLOUT, 0 }, { m_listener.stop().read_fd(), POLLIN, 0 } };
            if (::poll(waiting, 2, -1) < 0 && errno != EINTR)
                return;
            // The stop signal is checked before sending, since a client that keeps reading would
            // otherwise keep this loop busy forever.
            if (waiting[1].revents != 0 || (waiting[0].revents & (POLLERR | POLLHUP)) != 0)
                return;
            auto sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (sent <= 0)
                return;
            // A non-blocking send may take only part of the chunk. The next round continues with
            // the rest, because starting the chunk again would break the framing.
            rest.remove_prefix(static_cast<std::size_t>(sent));
            if (rest.empty())
                rest = chunk;
        }
    }
    if (chunked) {
        for (std::size_t i = 0; i < response.chunks.size(); ++i) {
            // There is no pause before the first piece, so three pieces with a delay of 100 ms
            // take about 200 ms.
            if (i > 0 && response.chunk_delay.count() > 0) {
                // A pause that ends early when the server stops or the client leaves.
                if (!quiet_for(fd, m_listener.stop(), response.chunk_delay))
                    return;
            }
            const auto& piece = response.chunks[i];
            // The size line is in hex: "chunk 0\n" goes out as "8", the eight bytes and a line
            // end. Pieces must not be empty, as a size of 0 tells the client that the body is
            // over.
            if (!send_all(fd, fmt::format("{:x}\r\n{}\r\n", piece.size(), piece)))
                return;
        }
        // The zero-size chunk marks a complete body; without it the client would see the transfer
        // as cut off.
        send_all(fd, "0\r\n\r\n");
        return;
    }
    if (!send_all(fd, response.body))
        return;
    if (response.reset_after_body) {
        // Closing with a zero linger time sends a reset instead of an orderly end.
        linger abort_close { 1, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_close, sizeof abort_close);
        return;
    }
    if (response.stall_after_body)
        wait_for_leave();
}

}

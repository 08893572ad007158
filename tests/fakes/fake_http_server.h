#pragma once

#include "fakes/loopback_listener.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kemra::fakes {

struct FakeRequest {
    std::string method;
    std::string target; // path and query as sent
    std::string path;
    std::map<std::string, std::string> query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // First header of that name (case-insensitive), or empty.
    std::string header(std::string_view name) const;
};

struct FakeResponse {
    int status { 200 };
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The body is sent in these pieces with a pause between them (when set).
    std::vector<std::string> chunks;
    std::chrono::milliseconds chunk_delay { 0 };
    // After sending the head and `body`, keep the connection open and send
    // nothing more until the client leaves or the server stops.
    bool stall_after_body { false };
    // After sending the head and `body`, reset the connection.
    bool reset_after_body { false };
    // Send nothing at all, not even a head.
    bool stall_before_head { false };
    // When set, the body is this piece as one chunk after another without
    // end, until the client leaves or the server stops.
    std::string endless_piece;
};

// An HTTP/1.1 server on 127.0.0.1 for the tests. Built-in routes:
//   /status/<code>           that status, body "status <code>"
//   /headers                 X-Fake-One: 1 and two X-Fake-Multi headers; body lists the request's headers
//   /echo                    body "<method>\n<request body>"
//   /gzip, /brotli           a text body sent compressed with that encoding
//   /bytes                   256 bytes 0x00..0xff
//   /redirect/<n>            302 to /redirect/<n-1>; /redirect/0 answers "redirected"
//   /redirect-to?target=<t>  302 to t
//   /slow?chunks=<n>&delay_ms=<m>   n chunks "chunk <i>\n" with a pause of m ms between them
//   /stall                   a head announcing 100 bytes, 10 bytes, then silence
//   /stall-head              silence from the start
//   /endless                 a chunked body of "endless\n" pieces that never ends
// Routes added with route() take precedence. Each connection answers one request.
class FakeHttpServer {
public:
    using Handler = std::function<FakeResponse(const FakeRequest&)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    std::uint16_t port() const { return m_listener.port(); }
    std::string url(std::string_view path) const;

    void route(std::string path, Handler handler);
    std::vector<FakeRequest> requests() const;

    static std::string gzip(std::string_view text);
    static std::string brotli(std::string_view text);
    static const std::string& compressed_text();

private:
    void serve(Fd connection);
    FakeResponse answer(const FakeRequest& request);
    void send_response(int fd, const FakeResponse& response);

    mutable std::mutex m_mutex;
    std::map<std::string, Handler> m_routes;
    std::vector<FakeRequest> m_requests;
    // Last: its connections use the members above until it is gone.
    LoopbackListener m_listener;
};

}

#pragma once

#include "fakes/loopback_listener.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kemra::fakes {

// How a guide route answers.
enum class GuideDelivery {
    Plain,             // the body as it is, with Content-Length
    Gzip,              // gzip body with "Content-Encoding: gzip"
    GzipWithoutHeader, // gzip body, no Content-Encoding header
    GzipMembers,       // the body's halves as two gzip members one after the other, no header
    ShortLength,       // announces more bytes than it sends, then closes cleanly
    Reset,             // sends half the body, then resets the connection
    Slow,              // the body in pieces with a pause between them
};

struct GuideRoute {
    int status = 200;
    std::string content_type = "application/xml";
    std::string body;           // the guide, or
    std::filesystem::path file; // a file sent as it is (already compressed when it should be)
    GuideDelivery delivery = GuideDelivery::Plain;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t piece_bytes = 4096;
    std::chrono::milliseconds piece_delay { 20 };
};

// A loopback XMLTV server for the guide import tests and the benchmark: each
// route serves one guide in one of the ways above. Each connection answers one
// request.
class XmltvServer {
public:
    XmltvServer();
    ~XmltvServer();
    XmltvServer(const XmltvServer&) = delete;
    XmltvServer& operator=(const XmltvServer&) = delete;

    std::uint16_t port() const { return m_listener.port(); }
    std::string url(std::string_view path) const;

    void route(std::string path, GuideRoute route);
    // A 302 to `location` (any scheme).
    void redirect(std::string path, std::string location);

    std::size_t request_count() const { return m_request_count.load(); }
    std::string last_user_agent() const;

    static std::string gzip(std::string_view text);

private:
    void serve(Fd connection);
    void send_guide(int fd, const GuideRoute& route);

    mutable std::mutex m_mutex;
    std::map<std::string, GuideRoute> m_routes;
    std::map<std::string, std::string> m_redirects;
    std::string m_last_user_agent;
    std::atomic<std::size_t> m_request_count { 0 };
    // Last: its connections use the members above until it is gone.
    LoopbackListener m_listener;
};

}

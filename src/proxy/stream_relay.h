#pragma once

#include "core/result.h"
#include "net/proxy_route.h"
#include "proxy/loopback_server.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace kemra::proxy {

class StreamMappings;
struct StreamRequest;

// A stream address as a child program is handed it. A relayed one is a
// loopback address of the stream relay, which answers for it while this
// lives; dropping it ends every mapping made for it (its own and those of
// the redirects met on the way).
class RelayedUrl {
public:
    // An address handed on as it is.
    explicit RelayedUrl(std::string url);
    RelayedUrl(RelayedUrl&& other) noexcept;
    RelayedUrl& operator=(RelayedUrl&& other) noexcept;
    RelayedUrl(const RelayedUrl&) = delete;
    RelayedUrl& operator=(const RelayedUrl&) = delete;
    ~RelayedUrl();

    const std::string& url() const { return m_url; }

private:
    friend class StreamRelay;
    RelayedUrl(std::string url, std::shared_ptr<StreamMappings> mappings, std::uint64_t owner);
    void release();

    std::string m_url;
    std::shared_ptr<StreamMappings> m_mappings; // none: not relayed
    std::uint64_t m_owner { 0 };
};

// An HTTP server on 127.0.0.1 that stands in for stream addresses, so the
// addresses (and the credentials in their paths and queries) never reach a
// child's command line, which every local user can read. The child is handed
// http://127.0.0.1:<port>/<token>/<last path segment>; the token stands for
// the real address's directory (everything up to its path's last "/"), so
// relative references of a playlist resolve through the relay too. The relay
// fetches GET and HEAD requests upstream through the user's proxy and streams
// the answers back as they arrive; a redirect is answered with a loopback
// address of its own for the target, and the references of a playlist that
// would lead elsewhere (absolute ones) are rewritten into loopback addresses.
class StreamRelay {
public:
    struct Options {
        // Asked before every upstream transfer; none: direct.
        std::shared_ptr<net::ProxySource> proxy;
        // Empty: servers are verified against the system's certificates.
        std::string ca_file;
        std::size_t max_connections { 64 };
        // The redirect targets and the hosts of a playlist's absolute
        // references one address may add beside its own mapping.
        std::size_t max_redirect_mappings { 16 };
        // A client that takes nothing, or an upstream that sends nothing,
        // for this long ends the transfer.
        std::chrono::seconds idle_timeout { 60 };
    };

    // Binds 127.0.0.1 and serves from then on.
    static Result<std::unique_ptr<StreamRelay>> start(Options options);
    StreamRelay(const StreamRelay&) = delete;
    StreamRelay& operator=(const StreamRelay&) = delete;
    ~StreamRelay();

    // A loopback address for an http(s) address; its query stays with the
    // relay. Anything else is refused.
    Result<RelayedUrl> map(std::string_view url);

    std::uint16_t port() const { return m_server->port(); }

private:
    StreamRelay(Options options, std::unique_ptr<LoopbackServer> server);
    void serve(UniqueFd client, std::stop_token stop);
    void relay_transfer(int client, const StreamRequest& request, std::uint64_t owner, const std::string& url,
        std::stop_token stop);
    // The redirect answer for `location`, met when fetching `from`.
    std::string redirect_answer(long status, std::uint64_t owner, const std::string& from, std::string_view location);
    // The loopback address for an absolute address a playlist names; none past the limit.
    std::optional<std::string> relay_reference(std::uint64_t owner, const std::string& absolute);
    std::string loopback_url(std::string_view token, std::string_view rest) const;

    Options m_options;
    std::shared_ptr<StreamMappings> m_mappings;
    // Last: its connections use the members above until it is gone.
    std::unique_ptr<LoopbackServer> m_server;
};

// What a child program is handed for `url`: a relayed address for http(s)
// when there is a relay, `url` itself otherwise.
Result<RelayedUrl> relay_child_url(StreamRelay* relay, std::string_view url);

namespace texts {
inline constexpr const char* NOT_RELAYABLE = "Only http and https stream addresses can be relayed";
}

}

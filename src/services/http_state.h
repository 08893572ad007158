#pragma once

#include "core/json.h"
#include "core/result.h"
#include "net/http_client.h"
#include "net/http_types.h"
#include "shell/dispatcher.h"
#include "shell/page_channel.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kemra::services {

// The page's HTTP requests in flight, each on a thread of its own and known by
// the request id the page chose, so the page can cancel it.
class HttpState {
public:
    // Every transfer asks `proxy` for its route; none: the environment's proxy.
    // `public_exceptions` count as public for requests limited to public
    // addresses (test set-ups only).
    explicit HttpState(std::shared_ptr<net::ProxySource> proxy = {}, std::vector<net::PublicException> public_exceptions = {})
        : m_proxy(std::move(proxy))
        , m_public_exceptions(std::move(public_exceptions))
    {
    }
    ~HttpState();
    HttpState(const HttpState&) = delete;
    HttpState& operator=(const HttpState&) = delete;

    // Without a channel the answer carries the whole body; with one, the answer
    // is the head as soon as it is known and the body follows through the
    // channel as bytes, closed by {"end": true} or {"error": text}. `command`
    // names the page's call in the answer when the transfer fails by throwing.
    void start(std::string command, std::string rid, net::HttpRequest request, std::optional<shell::PageChannel> channel,
        shell::Responder respond);
    // Ends the request with that id, if it still runs.
    void cancel(const std::string& rid);

    std::size_t active_count() const;
    const std::vector<net::PublicException>& public_exceptions() const { return m_public_exceptions; }

private:
    struct Transfer {
        std::jthread thread;
        std::atomic<bool> ended { false };
    };

    void run(net::HttpClient& client, net::HttpRequest request, std::optional<shell::PageChannel> channel,
        const shell::Responder& respond);
    // A client whose connections to recently used servers are still open, or a new one.
    Result<net::HttpClient> take_client();
    void give_back(net::HttpClient client);
    void reap();

    std::shared_ptr<net::ProxySource> m_proxy;
    std::vector<net::PublicException> m_public_exceptions;
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Transfer>> m_active;
    std::vector<std::shared_ptr<Transfer>> m_ended;
    std::vector<net::HttpClient> m_idle_clients;
};

// The page's answer for one response: status, reason, final URL, the header
// list, and the body as text when it is valid UTF-8, else as base64.
Json response_json(const net::HttpResponse& response, bool with_body);

}

#pragma once

#include "core/result.h"
#include "net/http_types.h"
#include "net/proxy_route.h"

#include <memory>
#include <string>

typedef void CURL;

namespace kemra::net {

struct HttpClientOptions {
    std::string user_agent { "Kemra" };
    // Asked before every transfer. Without one, libcurl takes the proxy from
    // the environment (ALL_PROXY, http_proxy, https_proxy, NO_PROXY).
    std::shared_ptr<ProxySource> proxy;
    // When set, servers are verified against the certificates of this file
    // instead of the system's.
    std::string ca_file;
};

// An HTTP(S) client over one libcurl easy handle. Requests made through the same
// client reuse its connections, so a sync that talks to one provider keeps its
// connection open. One client serves one thread at a time; perform() blocks
// until the transfer ends.
class HttpClient {
public:
    static Result<HttpClient> create(HttpClientOptions options = {});

    HttpClient(HttpClient&& other) noexcept;
    HttpClient& operator=(HttpClient&& other) noexcept;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    // Answers the final response, whatever its status; fails only when no
    // response could be had (or the transfer was cancelled or stalled, or its
    // body went past the request's limit).
    Result<HttpResponse> perform(const HttpRequest& request);
    // Why the last perform() failed; None after a response.
    TransferFailure last_failure() const { return m_last_failure; }

private:
    Result<HttpResponse> run_transfer(const HttpRequest& request);
    Result<HttpResponse> follow_publicly(const HttpRequest& request);

    HttpClient(CURL* handle, HttpClientOptions options);

    CURL* m_handle { nullptr };
    HttpClientOptions m_options;
    TransferFailure m_last_failure { TransferFailure::None };
};

// One request through a client of its own.
Result<HttpResponse> fetch(const HttpRequest& request, HttpClientOptions options = {});

// Whether a header name and value may be sent: a token name, and no line
// breaks or NUL in the value (they would start a header of the caller's making).
Result<void> check_header(std::string_view name, std::string_view value);

}

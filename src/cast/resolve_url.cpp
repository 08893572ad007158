/*
 * Follows a stream address through its redirects and returns the address of the last response. The
 * address is taken from the response head, so cutting the transfer off there still counts as
 * resolved.
 */
#include "cast/resolve_url.h"

#include "cast/logger.h"
#include "cast/session.h"
#include "core/redact.h"
#include "net/http_client.h"

#include <fmt/format.h>

namespace kemra::cast {

Result<std::string> cast_resolve_url(const std::string& url, const std::optional<std::string>& user_agent,
    const ResolveOptions& options)
{
    auto client = net::HttpClient::create();
    if (!client)
        return Error { fmt::format("Failed to build HTTP client: {}", redact_text(client.error().message)) };

    net::HttpRequest request;
    request.url = url;
    request.headers.emplace_back("User-Agent", user_agent && !user_agent->empty() ? *user_agent : FALLBACK_USER_AGENT);
    request.redirects.max_redirects = options.max_redirects;
    request.total_timeout = options.timeout;
    // Nothing of its own beyond the agent: the device fetches without it.
    request.decode_content = false;
    std::optional<std::string> final_url;
    // Returning false ends the transfer before the body. The address is stored here because
    // perform may then report an error instead of a response.
    request.keep_reading = [&final_url](const net::HttpResponse& head) {
        final_url = head.url;
        return false;
    };

    auto response = client.value().perform(request);
    if (response)
        final_url = response.value().url;
    // Reached without an address only if perform failed, since a success has just set it;
    // response.error() is therefore valid here.
    if (!final_url)
        return Error { fmt::format("Failed to resolve URL: {}", redact_text(response.error().message)) };
    logger()->info("[Cast] Resolved URL: {} -> {}", loggable(redact_url(url)), loggable(redact_url(*final_url)));
    return *final_url;
}

}

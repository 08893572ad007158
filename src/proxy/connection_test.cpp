/*
 * Checks a proxy by asking an outside echo service, through that proxy, which address it sees. A
 * separate HTTP client is built around a source that holds just the route under test, so the proxy
 * the app is using at the time plays no part.
 */
#include "proxy/connection_test.h"

#include "core/json_parse.h"
#include "net/http_client.h"

#include <cstdlib>
#include <string_view>

namespace kemra::proxy {

namespace {

// Always answers the one route it was given.
class FixedProxy final : public net::ProxySource {
public:
    explicit FixedProxy(net::ProxyRoute route)
        : m_route(std::move(route))
    {
    }
    // The route is already known, so there is nothing to wait for and the stop token goes unused.
    Result<std::optional<net::ProxyRoute>> route(std::stop_token) override { return std::optional(m_route); }

private:
    net::ProxyRoute m_route;
};

std::string environment_text(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}

EchoService echo_service(const Endpoints& endpoints)
{
    EchoService echo { endpoints.url(Endpoint::ProxyEcho), {} };
    // With any value but "1", ca_file stays empty and the system's certificates apply.
    if (environment_text(TEST_AUTOMATION_VARIABLE) == "1")
        echo.ca_file = environment_text("KEMRA_TEST_PROXY_ECHO_CA");
    return echo;
}

Result<std::string> test_connection(const std::optional<net::ProxyRoute>& route, const EchoService& echo)
{
    if (!route || !net::is_usable_proxy_url(route->url))
        return Error { texts::NOT_ENABLED };
    // The echo service is outside: it is reached through the proxy whatever
    // the no-proxy list holds.
    net::ProxyRoute through = *route;
    through.no_proxy.clear();
    net::HttpClientOptions options;
    options.proxy = std::make_shared<FixedProxy>(std::move(through));
    options.ca_file = echo.ca_file;
    auto client = net::HttpClient::create(std::move(options));
    if (!client)
        return Error::format(texts::CLIENT_FAILED, client.error().message);

    net::HttpRequest request;
    request.url = echo.endpoint + "?format=json";
    request.total_timeout = CONNECTION_TEST_TIMEOUT;
    request.max_body_bytes = ECHO_MAX_BODY_BYTES;
    auto response = client.value().perform(request);
    if (!response)
        return Error::format(texts::TEST_FAILED, response.error().message);
    auto parsed = parse_json(response.value().body);
    if (!parsed)
        return Error::format(texts::NOT_JSON, parsed.error().message);
    const Json& answer = parsed.value();
    // Valid JSON can still have the wrong shape: a list stops here, {} or {"ip": 5} at the next
    // test. The find below relies on an object.
    if (!answer.is_object())
        return Error { texts::NO_IP };
    auto ip = answer.find("ip");
    if (ip == answer.end() || !ip->is_string())
        return Error { texts::NO_IP };
    return ip->get<std::string>();
}

}

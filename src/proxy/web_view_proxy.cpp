/*
 * Turns a proxy route into the address and host list for a web view: libcurl parses the route's
 * URL, takes the socks5 scheme and any credentials, and writes the whole back as text.
 */
#include "proxy/web_view_proxy.h"

#include <curl/curl.h>

#include <memory>

namespace kemra::proxy {

std::vector<std::string> no_proxy_hosts(const std::string& list)
{
    std::vector<std::string> hosts;
    std::size_t start = 0;
    // With `<=`, a list ending in a comma gets one more pass over an empty tail. Empty entries are
    // dropped, so "a,,b," gives "a" and "b".
    while (start <= list.size()) {
        auto comma = list.find(',', start);
        auto host = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!host.empty())
            hosts.push_back(host);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return hosts;
}

std::optional<WebViewProxy> web_view_proxy(const net::ProxyRoute& route)
{
    if (!net::is_usable_proxy_url(route.url))
        return std::nullopt;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, route.url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    // The web engine knows "socks5" only; it always lets the proxy resolve.
    curl_url_set(url.get(), CURLUPART_SCHEME, "socks5", CURLU_NON_SUPPORT_SCHEME);
    if (route.credentials) {
        // Encoding keeps reserved characters from splitting the address: the password "p@s" goes
        // in as "p%40s".
        curl_url_set(url.get(), CURLUPART_USER, route.credentials->user.c_str(), CURLU_URLENCODE);
        curl_url_set(url.get(), CURLUPART_PASSWORD, route.credentials->password.c_str(), CURLU_URLENCODE);
    }
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text)
        return std::nullopt;
    std::string uri(text);
    curl_free(text);
    // libcurl writes an empty path as "/", which is cut off here.
    if (uri.ends_with('/'))
        uri.pop_back();
    WebViewProxy proxy { std::move(uri), no_proxy_hosts(route.no_proxy) };
    return proxy;
}

}

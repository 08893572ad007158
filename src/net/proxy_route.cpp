#include "net/proxy_route.h"

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace kemra::net {

bool is_usable_proxy_url(std::string_view url)
{
    if (url.find('\0') != std::string_view::npos)
        return false;
    CURLU* parsed = curl_url();
    if (!parsed)
        return false;
    std::string text(url);
    bool usable = curl_url_set(parsed, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    // A proxy is a host and port: a path, query or fragment means the text
    // was not one (another URL behind the prefix, say).
    char* part = nullptr;
    if (usable)
        usable = curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK && part && *part;
    curl_free(part);
    part = nullptr;
    if (usable && curl_url_get(parsed, CURLUPART_PATH, &part, 0) == CURLUE_OK && part)
        usable = std::string_view(part).empty() || std::string_view(part) == "/";
    curl_free(part);
    for (auto extra : { CURLUPART_QUERY, CURLUPART_FRAGMENT }) {
        part = nullptr;
        if (usable && curl_url_get(parsed, extra, &part, 0) == CURLUE_OK)
            usable = false;
        curl_free(part);
    }
    curl_url_cleanup(parsed);
    return usable;
}

}

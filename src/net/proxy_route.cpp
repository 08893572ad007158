#include "net/proxy_route.h"

#include <curl/curl.h>

#include <string>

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
    char* host = nullptr;
    if (usable)
        usable = curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
    curl_free(host);
    curl_url_cleanup(parsed);
    return usable;
}

}

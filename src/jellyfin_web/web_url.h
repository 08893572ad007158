#pragma once

#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kemra::jellyfin_web {

// An absolute URL read the way browsers read one (the WHATWG steps this
// program relies on): surrounding blanks and control characters trimmed, tabs
// and line breaks dropped, scheme and host in lower case, a scheme's default
// port dropped, path and query kept percent-encoded as written.
struct WebUrl {
    std::string scheme;
    std::string user_info;
    bool has_host { false };
    std::string host; // an IPv6 address in brackets
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query; // without the "?"

    // The serialised form ("https://host:8096/path?query").
    std::string href() const;
};

// Fails with a parser message: "relative URL without a base" for a text
// without a scheme, "invalid port number", "empty host".
Result<WebUrl> parse_web_url(std::string_view text);

// application/x-www-form-urlencoded pairs of a query, decoded.
std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query);

}

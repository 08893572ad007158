#pragma once

#include <boost/beast/http.hpp>

#include <string_view>

namespace kemra::web_server {

namespace http = boost::beast::http;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

inline constexpr std::string_view SOCKET_PATH = "/api/remote";

// The companion page, carried inside the program.
std::string_view companion_page();

// The answer to every request that is not a WebSocket upgrade of the socket
// path: the page at "/" and "/remote", and the standard refusals otherwise.
Response route_request(const Request& request);

// A short plain-text refusal ("403 Forbidden").
Response refusal(const Request& request, http::status status);

}

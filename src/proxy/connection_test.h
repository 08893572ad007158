#pragma once

#include "core/endpoints.h"
#include "core/result.h"
#include "net/proxy_route.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace kemra::proxy {

// The IP-echo service the connection test asks for the address it sees.
struct EchoService {
    std::string endpoint; // https URL without a query; "?format=json" is added
    std::string ca_file;  // empty: the system's certificates
};

// The service at the table's address. Only with KEMRA_TEST_AUTOMATION=1 may a
// test have it trust its own certificate authority (KEMRA_TEST_PROXY_ECHO_CA).
EchoService echo_service(const Endpoints& endpoints);

inline constexpr std::chrono::seconds CONNECTION_TEST_TIMEOUT { 8 };
// The echo service answers a few bytes of JSON.
inline constexpr std::size_t ECHO_MAX_BODY_BYTES = 64 * 1024;

// Fetches the address the echo service sees through `route`; nothing, or an
// address libcurl cannot use, answers the not-enabled error.
Result<std::string> test_connection(const std::optional<net::ProxyRoute>& route, const EchoService& echo);

namespace texts {
inline constexpr const char* NOT_ENABLED = "Proxy is not enabled or proxy server field is empty";
inline constexpr const char* CLIENT_FAILED = "Failed to build HTTP client: {}";
inline constexpr const char* TEST_FAILED = "Proxy connection test failed: {}";
inline constexpr const char* NOT_JSON = "Failed to parse response from test server: {}";
inline constexpr const char* NO_IP = "IP address not found in test response";
}

}

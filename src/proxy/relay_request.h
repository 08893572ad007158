#pragma once

#include "core/result.h"
#include "net/http_types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kemra::proxy {

// One client request to the loopback relay, read from its head.
struct RelayRequest {
    enum class Kind {
        Tunnel,  // CONNECT host:port: the relay answers 200 and then carries bytes
        Forward, // a plain http request in absolute form, sent on as `head`
    };
    Kind kind { Kind::Tunnel };
    std::string host; // without the brackets of an IPv6 literal
    std::uint16_t port { 0 };
    // Forward only: the request head as the server gets it: the path form of
    // the target, the proxy's own headers left out and "Connection: close"
    // added, so that one connection carries one request.
    std::string head;
};

// Why a head was refused: the status the relay answers with.
struct RelayRefusal {
    int status { 400 };
    std::string reason;
};

// Reads a request head (up to and including its blank line). `authorization`
// is the exact value the Proxy-Authorization header must hold.
struct RelayParse {
    bool ok() const { return refusal.status == 0; }
    RelayRequest request;
    RelayRefusal refusal { 0, {} };
};
RelayParse parse_relay_request(std::string_view head, std::string_view authorization);

// "Basic <base64 of user:password>"
std::string basic_authorization(std::string_view user, std::string_view password);

// A child program's request to the stream relay, in origin form.
struct StreamRequest {
    std::string method; // GET or HEAD
    std::string target; // "/<token>/<rest>", as sent
    net::HeaderList headers;
};

struct StreamParse {
    bool ok() const { return refusal.status == 0; }
    StreamRequest request;
    RelayRefusal refusal { 0, {} };
};
// Reads a request head (up to and including its blank line); any method but
// GET and HEAD is refused with 405.
StreamParse parse_stream_request(std::string_view head);

// A whole answer without a body that closes the connection; `extra_headers`
// are complete lines, each ending in CRLF.
std::string empty_answer(int status, std::string_view reason, std::string_view extra_headers = {});

}

/*
 * Parses HTTP request heads for the local servers and builds body-less answers, without touching a
 * socket. Both parsers cut the head with split_head(). parse_relay_request() then checks the
 * password before it reads the target, and yields a tunnel destination or a rewritten head;
 * parse_stream_request() accepts only targets that are paths. The pieces in between are views into
 * the caller's head, so the results copy what they keep.
 */
#include "proxy/relay_request.h"

#include "core/ascii.h"
#include "core/base64.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <vector>

namespace kemra::proxy {

namespace {

constexpr std::string_view CRLF = "\r\n";

// A status other than zero is what makes ok() false; the request in the result keeps its defaults
// and must not be used.
RelayParse refuse(int status, std::string reason)
{
    RelayParse parse;
    parse.refusal = { status, std::move(reason) };
    return parse;
}

std::string_view trim_blanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A request head cut into its request line's three parts and its header
// lines; none when it is not an HTTP/1.x request.
struct HeadParts {
    // These are views into the head given to split_head() and must not outlive it.
    std::string_view method;
    std::string_view target;
    std::string_view version;
    std::vector<std::string_view> lines; // each "name: value", a name before its colon
};

std::optional<HeadParts> split_head(std::string_view head)
{
    auto line_end = head.find(CRLF);
    if (line_end == std::string_view::npos)
        return std::nullopt;
    auto request_line = head.substr(0, line_end);
    // The first and last spaces bound the target: "GET /a HTTP/1.1" is cut at 3 and 6. A line with
    // a single space finds the same one twice and is refused.
    auto first = request_line.find(' ');
    auto last = request_line.rfind(' ');
    if (first == std::string_view::npos || first == last)
        return std::nullopt;
    HeadParts parts;
    parts.method = request_line.substr(0, first);
    parts.target = request_line.substr(first + 1, last - first - 1);
    parts.version = request_line.substr(last + 1);
    if (parts.method.empty() || parts.target.empty() || !parts.version.starts_with("HTTP/1."))
        return std::nullopt;
    auto rest = head.substr(line_end + CRLF.size());
    // Reading stops at the blank line, so bytes after it are ignored; a last line without CRLF
    // still counts.
    while (!rest.empty()) {
        auto end = rest.find(CRLF);
        auto line = end == std::string_view::npos ? rest : rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + CRLF.size());
        if (line.empty())
            break;
        // One line without a name and colon refuses the whole head, which lets both parsers search
        // for the colon later without checking that it is there.
        auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return std::nullopt;
        parts.lines.push_back(line);
    }
    return parts;
}

// "host:port" or "[v6]:port"; a missing port takes `default_port`.
bool split_authority(std::string_view authority, std::uint16_t default_port, RelayRequest& request)
{
    std::string_view host = authority;
    std::string_view port;
    // For "[::1]:8080" the host is "::1" and the rest ":8080"; after the bracket only a colon may
    // follow.
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = authority.substr(1, close - 1);
        auto rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return false;
            port = rest.substr(1);
        }
    } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        // A second colon means an IPv6 address without brackets, where the start of the port is
        // unclear: "::1" leaves ":" as its host and is refused.
        if (host.find(':') != std::string_view::npos)
            return false;
    }
    if (host.empty() || host.size() > 255 || host.find_first_of("@/ \t") != std::string_view::npos)
        return false;
    request.host = std::string(host);
    // "host:" is refused here, as a colon with nothing after it is not the same as a missing port.
    if (port.empty() && authority.ends_with(':'))
        return false;
    if (port.empty()) {
        request.port = default_port;
        // A default of 0 makes the port mandatory, which is how CONNECT targets are read.
        return default_port != 0;
    }
    unsigned value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The end check refuses "80x". The range is tested on the wider type, because 70000 cut to 16
    // bits would pass as port 4464.
    if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
        return false;
    request.port = static_cast<std::uint16_t>(value);
    return true;
}

// These headers concern only the hop between client and relay. Passing Proxy-Authorization on
// would hand the relay's password to the remote server.
bool is_proxy_header(std::string_view name)
{
    auto lower = ascii_lower(name);
    return lower == "proxy-authorization" || lower == "proxy-connection" || lower == "connection"
        || lower == "keep-alive";
}

}

// The first colon ends the user name in Basic authorization, so the name must not contain one; the
// password may.
std::string basic_authorization(std::string_view user, std::string_view password)
{
    std::string pair(user);
    pair += ':';
    pair += password;
    return "Basic " + base64_encode(pair);
}

RelayParse parse_relay_request(std::string_view head, std::string_view authorization)
{
    auto parts = split_head(head);
    if (!parts)
        return refuse(400, "Bad Request");
    auto [method, target, version, lines] = *parts;

    // The header lines, each kept as sent unless it is one of the proxy's own.
    std::vector<std::string_view> kept;
    bool authorized = false;
    for (auto line : lines) {
        auto colon = line.find(':');
        auto name = line.substr(0, colon);
        if (ascii_lower(name) == "proxy-authorization" && trim_blanks(line.substr(colon + 1)) == authorization)
            authorized = true;
        if (!is_proxy_header(name))
            kept.push_back(line);
    }
    // A well-formed head without the password gets 407 whatever its target, even one that would
    // otherwise earn a 400.
    if (!authorized)
        return refuse(407, "Proxy Authentication Required");

    RelayParse parse;
    if (method == "CONNECT") {
        parse.request.kind = RelayRequest::Kind::Tunnel;
        if (!split_authority(target, 0, parse.request))
            return refuse(400, "Bad Request");
        return parse;
    }

    constexpr std::string_view HTTP_SCHEME = "http://";
    if (target.size() < HTTP_SCHEME.size() || ascii_lower(target.substr(0, HTTP_SCHEME.size())) != HTTP_SCHEME)
        return refuse(400, "Bad Request");
    auto after_scheme = target.substr(HTTP_SCHEME.size());
    auto path_start = after_scheme.find_first_of("/?");
    auto authority = after_scheme.substr(0, path_start);
    std::string path = path_start == std::string_view::npos ? "/" : std::string(after_scheme.substr(path_start));
    if (path.front() == '?')
        path.insert(0, "/");
    parse.request.kind = RelayRequest::Kind::Forward;
    if (!split_authority(authority, 80, parse.request))
        return refuse(400, "Bad Request");

    std::string& out = parse.request.head;
    out.append(method).append(" ").append(path).append(" ").append(version).append(CRLF);
    for (auto line : kept)
        out.append(line).append(CRLF);
    out.append("Connection: close").append(CRLF).append(CRLF);
    return parse;
}

StreamParse parse_stream_request(std::string_view head)
{
    StreamParse parse;
    auto parts = split_head(head);
    // The target is tested before the method, so "CONNECT host:443" gets 400 while "POST /x" gets
    // 405.
    if (!parts || !parts->target.starts_with('/')) {
        parse.refusal = { 400, "Bad Request" };
        return parse;
    }
    if (parts->method != "GET" && parts->method != "HEAD") {
        parse.refusal = { 405, "Method Not Allowed" };
        return parse;
    }
    parse.request.method = std::string(parts->method);
    parse.request.target = std::string(parts->target);
    for (auto line : parts->lines) {
        auto colon = line.find(':');
        parse.request.headers.emplace_back(std::string(trim_blanks(line.substr(0, colon))),
            std::string(trim_blanks(line.substr(colon + 1))));
    }
    return parse;
}

std::string empty_answer(int status, std::string_view reason, std::string_view extra_headers)
{
    // The extra headers sit directly before Content-Length, so a line without its CRLF would
    // swallow that header.
    return fmt::format("HTTP/1.1 {} {}\r\n{}Content-Length: 0\r\nConnection: close\r\n\r\n", status, reason, extra_headers);
}

}

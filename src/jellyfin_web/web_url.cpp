/*
 * Splits an absolute URL into a WebUrl, writes one back as text and decodes query strings.
 * parse_web_url cleans the text, checks the scheme, lets GLib split the rest and then applies the
 * browser rules for host, port and path. Because the parts stay percent-encoded, href can join
 * them without encoding anything. query_pairs works on its own, on a query without the "?".
 */
#include "jellyfin_web/web_url.h"

#include "core/ascii.h"
#include "core/percent_encoding.h"

#include <glib.h>

#include <memory>

namespace kemra::jellyfin_web {

namespace {

// These schemes get the browser treatment in parse_web_url: backslashes count as slashes, an empty
// path becomes "/", and a host is required except for file. Expects lower case.
bool is_special(std::string_view scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp"
        || scheme == "file";
}

std::optional<int> default_port(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

// A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
bool starts_with_scheme(std::string_view text)
{
    if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')))
        return false;
    for (char c : text) {
        if (c == ':')
            return true;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-'
            || c == '.';
        if (!ok)
            return false;
    }
    return false;
}

// Leading and trailing C0 controls and spaces go; tabs and line breaks anywhere go.
std::string cleaned(std::string_view text)
{
    // The cast matters: where char is signed, bytes of 0x80 and above would be negative and be
    // trimmed as if they were controls.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r')
            out.push_back(c);
    }
    return out;
}

struct UriFree {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

}

std::string WebUrl::href() const
{
    std::string out = scheme + ":";
    if (has_host) {
        out += "//";
        if (!user_info.empty())
            out += user_info + "@";
        out += host;
        if (port)
            out += ":" + std::to_string(*port);
    }
    out += path;
    if (query)
        out += "?" + *query;
    return out;
}

Result<WebUrl> parse_web_url(std::string_view input)
{
    auto text = cleaned(input);
    if (!starts_with_scheme(text))
        return Error { "relative URL without a base" };
    // The colon is there, since starts_with_scheme has just found it.
    auto scheme = ascii_lower(std::string_view(text).substr(0, text.find(':')));
    if (is_special(scheme)) {
        // Browsers read a backslash in a web address as a slash.
        for (auto& c : text) {
            if (c == '\\')
                c = '/';
        }
    }
    GError* error = nullptr;
    // With the ENCODED flag GLib leaves percent sequences in the user info, path and query as they
    // are.
    std::unique_ptr<GUri, UriFree> uri(
        g_uri_parse(text.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS | G_URI_FLAGS_HAS_PASSWORD), &error));
    if (!uri) {
        // The code has to be read before g_clear_error frees the error and resets the pointer.
        bool port = error && error->code == G_URI_ERROR_BAD_PORT;
        g_clear_error(&error);
        return Error { port ? "invalid port number" : "invalid URL" };
    }
    WebUrl url;
    url.scheme = scheme;
    const char* host = g_uri_get_host(uri.get());
    url.has_host = host != nullptr;
    if (host) {
        std::string_view h(host);
        // GLib returns an IPv6 address without its brackets, and a colon gives it away. "::1"
        // becomes "[::1]", so that a port can follow it in href.
        url.host = h.find(':') != std::string_view::npos ? "[" + ascii_lower(h) + "]" : ascii_lower(h);
    }
    if (is_special(scheme) && scheme != "file" && url.host.empty())
        return Error { "empty host" };
    if (const char* user = g_uri_get_userinfo(uri.get()))
        url.user_info = user;
    int port = g_uri_get_port(uri.get());
    // GLib reports a missing port as -1. For https, 443 is dropped and 8443 is kept; a scheme
    // without a default keeps any port.
    if (port >= 0 && default_port(scheme) != port)
        url.port = port;
    url.path = g_uri_get_path(uri.get());
    if (is_special(scheme) && url.path.empty())
        url.path = "/";
    // Null means no query at all. An empty query is stored as an empty string, and href then still
    // writes the "?".
    if (const char* query = g_uri_get_query(uri.get()))
        url.query = std::string(query);
    return url;
}

std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t pos = 0;
    // The last piece sets pos to size + 1, which ends the loop. A pos equal to the size is still a
    // valid start for substr and gives an empty piece, as after the "&" of "a=1&".
    while (pos <= query.size()) {
        auto end = query.find('&', pos);
        if (end == std::string_view::npos)
            end = query.size();
        auto piece = query.substr(pos, end - pos);
        if (!piece.empty()) {
            // Splitting comes before decoding, so an encoded "&" or "=" stays inside its part.
            // "k=x=y" gives the value "x=y", and a name without "=" gets an empty value. Order and
            // duplicates are kept.
            auto eq = piece.find('=');
            auto name = piece.substr(0, eq);
            auto value = eq == std::string_view::npos ? std::string_view {} : piece.substr(eq + 1);
            // Plus signs turn into spaces before the percent decoding; the other way round, an
            // encoded plus (%2B) would end up as a space.
            auto decode = [](std::string_view part) {
                std::string spaced(part);
                for (auto& c : spaced) {
                    if (c == '+')
                        c = ' ';
                }
                return percent_decode_lenient(spaced);
            };
            pairs.emplace_back(decode(name), decode(value));
        }
        pos = end + 1;
    }
    return pairs;
}

}

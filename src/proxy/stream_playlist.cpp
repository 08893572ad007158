/*
 * Recognises an HLS playlist by its first bytes and rewrites the references in it that would
 * bypass the relay. The rewrite goes line by line: a tag line has its quoted URI attributes
 * examined, and any other line with text is one reference. A reference changes only if it leaves
 * the token, resolves against the playlist's address and gets an answer from the relay callback;
 * otherwise it is copied as it stands.
 */
#include "proxy/stream_playlist.h"

#include "core/ascii.h"

#include <curl/curl.h>

#include <memory>

namespace kemra::proxy {

namespace {

constexpr std::string_view PLAYLIST_MARK = "#EXTM3U";
constexpr std::string_view URI_ATTRIBUTE = "URI=\"";

// "http:", "skd:", "data:": the scheme a reference starts with, lower-cased;
// empty for a relative one.
std::string scheme_of(std::string_view reference)
{
    // A colon alone proves no scheme: "a/b:c" fails on its slash and "12:30.ts" on its leading
    // digit, so both count as relative.
    auto colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    auto scheme = reference.substr(0, colon);
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(scheme.front()))
        return {};
    for (char c : scheme) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return {};
    }
    return ascii_lower(scheme);
}

bool has_dot_segment(std::string_view reference)
{
    // Dots in a query or fragment are not part of the path: "a/../b.ts" matches at its second
    // segment, "a.ts?p=../b" does not match.
    auto path = reference.substr(0, reference.find_first_of("?#"));
    while (true) {
        auto slash = path.find('/');
        auto segment = path.substr(0, slash);
        if (segment == "." || segment == "..")
            return true;
        if (slash == std::string_view::npos)
            return false;
        path.remove_prefix(slash + 1);
    }
}

bool leaves_the_token(std::string_view reference)
{
    // This covers "//host/path" too, which names a host without a scheme.
    if (reference.starts_with('/'))
        return true;
    auto scheme = scheme_of(reference);
    if (!scheme.empty())
        return scheme == "http" || scheme == "https";
    return has_dot_segment(reference);
}

std::string relayed(std::string_view reference, const std::string& playlist_url, const RelayReference& relay)
{
    if (!leaves_the_token(reference))
        return std::string(reference);
    auto absolute = resolve_reference(playlist_url, reference);
    if (!absolute)
        return std::string(reference);
    return relay(*absolute).value_or(std::string(reference));
}

// A tag line with its URI="..." attributes relayed.
std::string relay_attributes(std::string_view line, const std::string& playlist_url, const RelayReference& relay)
{
    std::string out;
    while (true) {
        auto start = line.find(URI_ATTRIBUTE);
        if (start == std::string_view::npos)
            break;
        start += URI_ATTRIBUTE.size();
        auto end = line.find('"', start);
        if (end == std::string_view::npos)
            break;
        out.append(line.substr(0, start));
        out += relayed(line.substr(start, end - start), playlist_url, relay);
        // Cuts only up to the closing quote, which stays at the front of the rest and is copied
        // with the next piece or with the tail after the loop.
        line.remove_prefix(end);
    }
    out.append(line);
    return out;
}

}

std::optional<std::string> resolve_reference(const std::string& base, std::string_view reference)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    std::string text(reference);
    // The base must go in first: setting an address on a handle that already has one makes libcurl
    // resolve a relative reference against it.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* resolved = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK || !resolved)
        return std::nullopt;
    std::string answer(resolved);
    curl_free(resolved);
    return answer;
}

std::optional<bool> looks_like_playlist(std::string_view start)
{
    if (start.starts_with("\xEF\xBB\xBF"))
        start.remove_prefix(3);
    while (!start.empty() && (start.front() == ' ' || start.front() == '\t' || start.front() == '\r' || start.front() == '\n'))
        start.remove_prefix(1);
    // A short start is undecided only while it is still a prefix of the mark: an empty one and
    // "#EXT" give none, "#EXT-" is already false.
    if (start.size() < PLAYLIST_MARK.size())
        return PLAYLIST_MARK.starts_with(start) ? std::nullopt : std::optional<bool>(false);
    return start.starts_with(PLAYLIST_MARK);
}

std::string rewrite_playlist(std::string_view body, const std::string& playlist_url, const RelayReference& relay)
{
    std::string out;
    out.reserve(body.size());
    while (!body.empty()) {
        auto end = body.find('\n');
        auto line = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        auto text = line;
        bool carriage_return = text.ends_with('\r');
        if (carriage_return)
            text.remove_suffix(1);
        auto first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            out.append(line);
        } else if (text[first] == '#') {
            out += relay_attributes(text, playlist_url, relay);
        } else {
            // A first non-blank exists here, so a last one does too. In "  /a.ts " they are 2 and
            // 6, a reference of 5 characters, and the blanks around it are kept.
            auto last = text.find_last_not_of(" \t");
            out.append(text.substr(0, first));
            out += relayed(text.substr(first, last - first + 1), playlist_url, relay);
            out.append(text.substr(last + 1));
        }
        // A blank line was copied above together with its carriage return, so adding one here
        // would double it.
        if (first != std::string_view::npos && carriage_return)
            out += '\r';
        if (end != std::string_view::npos)
            out += '\n';
    }
    return out;
}

}

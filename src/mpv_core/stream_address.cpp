/*
 * Decides from the text alone whether an address may go to the player; no file or connection is
 * opened. The length is checked first, then the scheme against a list, or a leading slash when
 * there is no scheme. Streams and subtitles share these steps but have different lists, and
 * growing files are accepted for streams only.
 */
#include "mpv_core/stream_address.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::mpv_core {

namespace {

constexpr std::array STREAM_SCHEMES { "http", "https", "rtmp", "rtmps", "rtsp", "udp", "rtp", "file" };
constexpr std::array SUBTITLE_SCHEMES { "http", "https", "file" };
// A file still being written: the player keeps reading as it grows.
constexpr std::string_view APPENDING_PREFIX = "appending://";

bool is_scheme_char(char c, bool first)
{
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-'));
}

// The lower-cased scheme of "scheme://..."; none when the text has no such prefix.
std::optional<std::string> scheme_of(std::string_view address)
{
    auto separator = address.find("://");
    if (separator == std::string_view::npos || separator == 0)
        return std::nullopt;
    std::string scheme;
    for (std::size_t i = 0; i < separator; ++i) {
        char c = address[i];
        if (!is_scheme_char(c, i == 0))
            return std::nullopt;
        scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return scheme;
}

Result<void> check_length(std::string_view address)
{
    // The limit counts bytes, not characters, and exactly 65536 bytes still pass.
    if (address.size() > MAX_ADDRESS_BYTES)
        return Error::format("address too long ({} bytes, at most {})", address.size(), MAX_ADDRESS_BYTES);
    return {};
}

template <std::size_t N>
Result<void> check(std::string_view address, const std::array<const char*, N>& allowed)
{
    if (address.empty())
        return Error { "empty address" };
    if (auto scheme = scheme_of(address)) {
        if (std::find(allowed.begin(), allowed.end(), *scheme) == allowed.end())
            return Error::format("unsupported address scheme \"{}\"", *scheme);
        return {};
    }
    if (address.front() == '/')
        return {};
    // Relative paths end here, and so do forms such as "name:rest" that have a colon but no "://".
    return Error { "unsupported address: neither a stream URL nor an absolute file path" };
}

}

Result<void> check_stream_address(std::string_view address)
{
    KEMRA_TRY(check_length(address));
    // Must come before check, whose list lacks this scheme and would refuse it. The size test
    // keeps std::equal from reading past a short address; ASCII case is ignored.
    if (address.size() >= APPENDING_PREFIX.size()
        && std::equal(APPENDING_PREFIX.begin(), APPENDING_PREFIX.end(), address.begin(),
            [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); })) {
        auto path = address.substr(APPENDING_PREFIX.size());
        if (path.empty() || path.front() != '/')
            return Error { "unsupported address: a growing file needs an absolute path" };
        return {};
    }
    return check(address, STREAM_SCHEMES);
}

Result<void> check_subtitle_address(std::string_view address)
{
    KEMRA_TRY(check_length(address));
    return check(address, SUBTITLE_SCHEMES);
}

}

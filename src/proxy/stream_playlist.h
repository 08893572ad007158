#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::proxy {

// `reference` resolved against the absolute address `base`; none when
// either cannot be read as an address.
std::optional<std::string> resolve_reference(const std::string& base, std::string_view reference);

// Whether a body begins as an HLS playlist does ("#EXTM3U", after a byte
// order mark or blanks); none while too little of it has come to tell.
std::optional<bool> looks_like_playlist(std::string_view start);

// What the relay answers for an absolute http(s) address met in a playlist:
// a loopback address, or none to leave the reference as it was.
using RelayReference = std::function<std::optional<std::string>(const std::string& absolute_url)>;

// The playlist with every reference that would resolve outside the relay's
// token (an absolute http(s) address, a path from the host's root, a path
// with "." or ".." segments) resolved against `playlist_url` and replaced by
// what `relay` answers for it. Plain relative references, which resolve
// under the token, and other schemes (data:, key systems) stay as they are.
std::string rewrite_playlist(std::string_view body, const std::string& playlist_url, const RelayReference& relay);

}

#pragma once

#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace kemra::shell {

inline constexpr std::string_view ASSET_SCHEME = "kemra";
inline constexpr std::string_view ASSET_ORIGIN = "kemra://localhost";

// The page's scripts come only from its own assets; images and media may come
// from providers, and data goes through the shell's services.
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: http: https:; media-src 'self' data: blob: http: https:; "
    "font-src 'self' data:; connect-src 'self'; object-src 'none'; base-uri 'self'; frame-src 'none'";

// A provider-script worker runs scripts of outside sites inside its own
// interpreter: it may load its own code and WebAssembly and talk only to the
// page, never to any other origin.
inline constexpr std::string_view SCRIPT_WORKER_CONTENT_SECURITY_POLICY =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'";

// The policy an asset is served with: the worker's own for the script
// worker's file, the page's for every other.
std::string_view content_security_policy_for(std::string_view asset_name);

// Maps the path of a request on the asset scheme to an asset name ("" and "/"
// give "index.html"). Refuses "..", ".", empty and encoded traversal segments.
Result<std::string> resolve_asset_path(std::string_view request_path);

std::string_view mime_type_for(std::string_view asset_name);

// Where the embedded page's files come from.
class AssetSource {
public:
    virtual ~AssetSource() = default;
    virtual std::optional<std::string> read(const std::string& asset_name) const = 0;
};

struct AssetResponse {
    int status { 200 };
    std::string mime_type;
    std::string body;
    std::string_view content_security_policy { CONTENT_SECURITY_POLICY };
};

AssetResponse serve_asset(const AssetSource& source, std::string_view request_path);

}

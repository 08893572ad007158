/*
 * Answers requests for the embedded page's files. The request path is turned into a relative asset
 * name, the source is asked for that name, and the same name then selects the MIME type and the
 * content security policy. A path that is refused gives 403 and never reaches the source; a name
 * the source does not have gives 404.
 */
#include "shell/assets.h"

#include "core/percent_encoding.h"

#include <array>
#include <utility>

namespace kemra::shell {

Result<std::string> resolve_asset_path(std::string_view request_path)
{
    // Cut before decoding, so that an encoded "%3F" or "%23" stays part of the name.
    auto query = request_path.find_first_of("?#");
    if (query != std::string_view::npos)
        request_path = request_path.substr(0, query);
    auto decoded = KEMRA_TRY(percent_decode(request_path));
    // A second layer of escapes ("%252e") or any control byte is never a real asset.
    for (char c : decoded) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would
        // compare below 0x20 and every non-ASCII UTF-8 name would be refused.
        if (c == '%' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return Error { "refused asset path" };
    }
    std::string_view rest(decoded);
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    if (rest.empty())
        return std::string("index.html");

    std::string name;
    while (true) {
        auto slash = rest.find('/');
        auto segment = rest.substr(0, slash);
        // Only leading slashes are forgiven: "//a.js" gives "a.js", but "css//a.js" has an empty
        // middle segment and "css/" an empty last one, so both are refused.
        if (segment.empty() || segment == "." || segment == "..")
            return Error { "refused asset path" };
        if (!name.empty())
            name.push_back('/');
        name.append(segment);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return name;
}

std::string_view mime_type_for(std::string_view asset_name)
{
    // The array size must equal the number of rows. A spare row would hold an empty extension,
    // which every name ends with, and unknown files would get an empty type.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> TYPES { {
        { ".html", "text/html; charset=utf-8" },
        { ".js", "text/javascript; charset=utf-8" },
        { ".mjs", "text/javascript; charset=utf-8" },
        { ".css", "text/css; charset=utf-8" },
        { ".json", "application/json" },
        { ".map", "application/json" },
        { ".svg", "image/svg+xml" },
        { ".png", "image/png" },
        { ".jpg", "image/jpeg" },
        { ".jpeg", "image/jpeg" },
        { ".gif", "image/gif" },
        { ".webp", "image/webp" },
        { ".ico", "image/x-icon" },
        { ".woff", "font/woff" },
        { ".woff2", "font/woff2" },
        { ".ttf", "font/ttf" },
        { ".wasm", "application/wasm" },
        { ".txt", "text/plain; charset=utf-8" },
        { ".md", "text/markdown; charset=utf-8" },
        { ".mp3", "audio/mpeg" },
    } };
    for (const auto& [extension, type] : TYPES) {
        // The dot is part of the match, so "a.mjs" does not match ".js" and the row order does not
        // matter. Case counts: "A.PNG" falls through to the binary default.
        if (asset_name.ends_with(extension))
            return type;
    }
    return "application/octet-stream";
}

std::string_view content_security_policy_for(std::string_view asset_name)
{
    // The build names the worker "assets/runner.worker-<hash>.js".
    constexpr std::string_view PREFIX = "assets/runner.worker-";
    // Both ends must match. If the build renames the worker, it silently gets the page's policy,
    // so the prefix has to change with it.
    if (asset_name.starts_with(PREFIX) && asset_name.ends_with(".js"))
        return SCRIPT_WORKER_CONTENT_SECURITY_POLICY;
    return CONTENT_SECURITY_POLICY;
}

AssetResponse serve_asset(const AssetSource& source, std::string_view request_path)
{
    auto name = resolve_asset_path(request_path);
    if (!name)
        return { 403, "text/plain; charset=utf-8", "Forbidden" };
    auto body = source.read(name.value());
    if (!body)
        return { 404, "text/plain; charset=utf-8", "Not Found" };
    return { 200, std::string(mime_type_for(name.value())), std::move(*body), content_security_policy_for(name.value()) };
}

}

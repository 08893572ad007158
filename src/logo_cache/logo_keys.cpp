/*
 * Turns a logo's URL into the hash and extension its file is named by, and a file's bytes into a
 * data URL, working on text alone without disk or state.
 */
#include "logo_cache/logo_keys.h"

#include "core/ascii.h"
#include "core/base64.h"
#include "core/siphash.h"

#include <fmt/format.h>

namespace kemra::logo_cache {

std::string logo_url_hash(std::string_view url)
{
    std::string fed(url);
    fed.push_back('\xFF');
    // Padded with zeros to 16 digits, so a hash of 0xabc gives "0000000000000abc".
    return fmt::format("{:016x}", siphash<1, 3>(fed));
}

std::string logo_extension_from_url(std::string_view url)
{
    const std::string lower = ascii_lower(url);
    auto mentions = [&lower](std::string_view text) { return lower.find(text) != std::string::npos; };
    // The order of the tests decides, not the position: "logo.svg?alt=a.png" gives "png".
    if (mentions(".png"))
        return "png";
    if (mentions(".jpg") || mentions(".jpeg"))
        return "jpg";
    if (mentions(".svg"))
        return "svg";
    if (mentions(".webp"))
        return "webp";
    return "png";
}

std::string_view logo_media_type(std::string_view extension)
{
    if (extension == "jpg" || extension == "jpeg")
        return "image/jpeg";
    if (extension == "webp")
        return "image/webp";
    if (extension == "svg")
        return "image/svg+xml";
    return "image/png";
}

std::string logo_data_url(std::string_view extension, std::string_view bytes)
{
    const auto type = logo_media_type(extension);
    constexpr std::string_view DATA = "data:";
    constexpr std::string_view BASE64 = ";base64,";
    std::string url;
    // Base64 writes 4 characters for each started group of 3 bytes: 10 bytes need (10 + 2) / 3 * 4
    // = 16.
    url.reserve(DATA.size() + type.size() + BASE64.size() + (bytes.size() + 2) / 3 * 4);
    url.append(DATA).append(type).append(BASE64);
    base64_append(url, bytes);
    return url;
}

}

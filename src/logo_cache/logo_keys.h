#pragma once

#include <string>
#include <string_view>

namespace kemra::logo_cache {

// The 16 lower-case hex digits naming a logo URL's row and file: SipHash-1-3
// with zero keys over the URL exactly as given, followed by one 0xFF byte.
std::string logo_url_hash(std::string_view url);

// "png", "jpg", "svg" or "webp", from the first of those the URL mentions
// anywhere (tested in that order); "png" when none.
std::string logo_extension_from_url(std::string_view url);

// The media type a data: URL of a file with that extension carries.
std::string_view logo_media_type(std::string_view extension);

// "data:<type>;base64,<bytes>".
std::string logo_data_url(std::string_view extension, std::string_view bytes);

}

#pragma once

#include <string>
#include <string_view>

namespace kemra::dvr {

// A stream URL as DVR log and console lines show it: scheme, host (without
// user info), an ellipsis and at most a short plain last path segment. No
// user name, password, token or query survives. Text without "://" comes back
// unchanged.
std::string mask_stream_url(std::string_view url);

// Every scheme:// URL in free text (up to the next blank or quote) masked.
std::string mask_urls_in_text(std::string_view text);

}

#pragma once

#include "core/result.h"
#include "logo_cache/logo_cache_state.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kemra::logo_cache {

inline constexpr const char* EMPTY_URL = "Empty URL provided";
inline constexpr const char* MARKED_DEAD = "Logo URL is marked dead in negative cache backoff window";
inline constexpr const char* DOWNLOAD_FAILED = "Failed to download logo from network";

// A URL is refused without a request while it has failed this often...
inline constexpr std::int64_t DEAD_AFTER_FAILURES = 3;
// ...and its last failure is younger than this (seconds).
inline constexpr std::int64_t DEAD_WINDOW_SECONDS = 604'800;
// A larger body is not a logo; its download counts as failed.
inline constexpr std::size_t MAX_LOGO_BYTES = 5 * 1024 * 1024;
inline constexpr std::chrono::seconds LOGO_DOWNLOAD_TIMEOUT { 10 };

// The logo at `url` as a data: URL: from the cache folder when stored, else
// downloaded and stored. `now` is Unix seconds. Errors carry only their
// outermost message.
Result<std::string> get_cached_logo(LogoCacheState& state, std::string_view url, std::int64_t now);

}

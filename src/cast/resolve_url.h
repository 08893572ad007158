#pragma once

#include "core/result.h"

#include <chrono>
#include <optional>
#include <string>

namespace kemra::cast {

inline constexpr const char* FALLBACK_USER_AGENT = "Mozilla/5.0 (compatible; Chromecast)";

struct ResolveOptions {
    long max_redirects { 10 };
    std::chrono::milliseconds timeout { std::chrono::seconds(8) };
};

// Where a stream address really leads: one GET through its redirects (http
// and https only), answered as soon as the final head has arrived; the body is
// never read. Any status counts, an error status included.
Result<std::string> cast_resolve_url(const std::string& url, const std::optional<std::string>& user_agent,
    const ResolveOptions& options = {});

}

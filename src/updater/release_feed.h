#pragma once

#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace kemra::updater {

// Where the feed's release document lies under the feed's address.
inline constexpr std::string_view FEED_PATH = "releases/latest/download/latest.json";
// The entry of "platforms" this build installs.
inline constexpr std::string_view PLATFORM_KEY = "linux-x86_64";

namespace feed_texts {
inline constexpr const char* NOT_JSON = "Update feed is not a release document: {}";
inline constexpr const char* NO_VERSION = "Update feed names no valid version";
inline constexpr const char* NO_PLATFORM = "Update feed has no package for linux-x86_64";
inline constexpr const char* BAD_ENTRY = "Update feed's linux-x86_64 entry lacks its url or signature";
}

// A newer release as the feed describes it.
struct Release {
    std::string version;
    std::string date;
    std::string notes;
    std::string url;
    std::string signature; // Base64 text of the package's signature file
};

// The feed's address joined with FEED_PATH (one "/" between them).
std::string feed_document_url(std::string_view feed_base);

// The release a feed document offers over `current_version`; none when it is
// not newer. A document that is not JSON, names no valid version or has no
// complete entry for this platform is an error.
Result<std::optional<Release>> newer_release(std::string_view document, std::string_view current_version);

}

#pragma once

#include "core/json.h"
#include "core/result.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kemra::downloads {

namespace ytdlp_texts {
inline constexpr const char* DOWNLOAD = "Failed to download yt-dlp: {}";
inline constexpr const char* STATUS = "Download failed with HTTP {}";
inline constexpr const char* EMPTY = "Downloaded file is empty";
inline constexpr const char* VERIFY = "Failed to verify yt-dlp: {}";
inline constexpr const char* WRITE = "Failed to write update: {}";
inline constexpr const char* NOT_RUNNING = "Downloaded yt-dlp failed to run; keeping the current version";
inline constexpr const char* INSTALL = "Failed to install yt-dlp: {}";
}

inline constexpr const char* RELEASE_USER_AGENT = "kemra";
// The release asset: a Python program the system's python3 runs.
inline constexpr const char* RELEASE_ASSET = "yt-dlp";
inline constexpr const char* RELEASE_SUMS = "SHA2-256SUMS";
inline constexpr std::chrono::seconds VERSION_TIMEOUT { 30 };

// The executable's version: its whole standard output for "--version",
// trimmed; none when it cannot start, exits non-zero, prints nothing or has
// not ended within the bound (it is then killed).
std::optional<std::string> tool_version(const std::string& path, const std::vector<std::string>& environment,
    std::chrono::milliseconds bound = VERSION_TIMEOUT);

// {found, path, version} of the yt-dlp the finder locates.
Json ytdlp_info(const std::optional<std::string>& located, const std::vector<std::string>& environment);

struct UpdateConfig {
    std::filesystem::path target_folder; // the per-user tools folder; the target is its "yt-dlp"
    std::string api_base;                // the releases API host
    std::string download_base;           // the release download host
    std::string ca_file;                 // trusted authorities; empty: the system's
    std::vector<std::string> child_environment;
    std::chrono::milliseconds version_timeout { VERSION_TIMEOUT };
};

// The expected SHA-256 (lower-case hex) of `asset` in a SHA2-256SUMS list.
std::optional<std::string> published_digest(std::string_view sums, std::string_view asset);

// Brings the per-user yt-dlp to the latest release. One update runs at a
// time (a second call waits for the first). The download's digest must match
// the release's published list, fetched over verified TLS, before it is ever
// run; every failure leaves the target as it was and no temporary file.
class YtdlpUpdater {
public:
    Result<Json> update(const UpdateConfig& config);

private:
    std::mutex m_mutex;
};

}

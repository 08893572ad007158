#pragma once

#include "core/json.h"
#include "core/result.h"
#include "core/unique_fd.h"
#include "net/http_client.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kemra::updater {

namespace updater_texts {
inline constexpr const char* NO_FEED = "Update check failed: this build has no release feed";
inline constexpr const char* NO_KEY = "Update check failed: this build has no update key";
inline constexpr const char* CHECK = "Update check failed: {}";
inline constexpr const char* CHECK_STATUS = "Update check failed: HTTP {}";
inline constexpr const char* UNKNOWN_RID = "No update is known by the id `{}`";
inline constexpr const char* RUNNING = "The update `{}` is already being downloaded";
inline constexpr const char* DOWNLOAD = "Update download failed: {}";
inline constexpr const char* DOWNLOAD_STATUS = "Update download failed: HTTP {}";
inline constexpr const char* NOT_DOWNLOADED = "The update `{}` has not been downloaded and verified";
inline constexpr const char* INSTALL = "Update install failed: {}";
}

inline constexpr std::chrono::seconds CONNECT_TIMEOUT { 10 };
inline constexpr std::chrono::seconds CHECK_TIMEOUT { 60 };
inline constexpr std::size_t MAX_FEED_BYTES = std::size_t(1) << 20;
inline constexpr std::size_t MAX_PACKAGE_BYTES = std::size_t(1) << 30;
// Progress reaches the page in steps of at least this many bytes (and once at
// the end), so a large package is not one page message per network read.
inline constexpr std::size_t PROGRESS_STEP_BYTES = 256 * 1024;
inline constexpr const char* UPDATES_FOLDER = "updates";

// Creates the file that takes the new executable beside the old one: created
// exclusively, with the given mode. Tests put a failing one in.
using CreateExclusive = std::function<Result<UniqueFd>(const std::filesystem::path& path, mode_t mode)>;
Result<UniqueFd> create_exclusive(const std::filesystem::path& path, mode_t mode);

struct UpdaterConfig {
    std::string feed_base;        // empty: this build has no feed
    std::string current_version;
    std::filesystem::path updates_folder;
    std::filesystem::path executable; // the running program, as read at start
    // The update key's text; none: no key (the build has none and the
    // settings name none).
    std::function<std::optional<std::string>()> public_key;
    net::HttpClientOptions http;
    CreateExclusive create = create_exclusive;
};

// Download progress, in the page's words: "Started" {contentLength if
// known}, "Progress" {chunkLength}, "Finished".
using DownloadEvent = std::function<void(const Json& message)>;

// The program's own updater: it asks the release feed for a newer version,
// downloads its package into the cache's updates folder, checks the
// package's signature against the update key and puts it in place of the
// running executable, or leaves it in the folder where that is not allowed.
// Nothing it downloads is ever run by it.
class Updater {
public:
    explicit Updater(UpdaterConfig config);

    // null, or {rid, currentVersion, version, date, body}.
    Result<Json> check();
    // Answers once the package is on disk and verified; a failure leaves no file.
    Result<void> download(const std::string& rid, const DownloadEvent& on_event, std::stop_token stop = {});
    // {installed: true}, or {installed: false, path} where the package stays.
    Result<Json> install(const std::string& rid);

    // The path a restart should start: the installed executable, once one is.
    std::optional<std::filesystem::path> installed_path() const;

private:
    struct Pending {
        std::string version;
        std::string url;
        std::string signature;
        bool downloading { false };
        std::optional<std::filesystem::path> package; // verified
    };

    Result<std::string> key_text();
    void log_once(bool& logged, const char* text);

    UpdaterConfig m_config;
    mutable std::mutex m_mutex;
    std::map<std::string, Pending> m_pending;
    std::optional<std::filesystem::path> m_installed;
    bool m_logged_no_feed { false };
    bool m_logged_no_key { false };
};

}

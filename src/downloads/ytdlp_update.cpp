/*
 * Reports the version of a yt-dlp program and replaces the per-user copy with the latest release.
 * An update asks for the newest tag and compares it with what the installed copy prints for
 * "--version". If they differ or either is unknown, it downloads the program, checks its digest,
 * writes it under a temporary name, runs it once and renames it over the target. That order is
 * what protects the working copy: nothing is written before the digest matches, and nothing is
 * replaced before the new program has run. The updater's mutex covers the whole sequence.
 */
#include "downloads/ytdlp_update.h"

#include "core/ascii.h"
#include "core/json_parse.h"
#include "core/unicode_text.h"
#include "core/unique_fd.h"
#include "downloads/downloader.h"
#include "downloads/logger.h"
#include "net/http_client.h"
#include "platform/child_process.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace kemra::downloads {

namespace {

namespace fs = std::filesystem;

// 256 MiB, the cap on the program itself. The release description and the digest list are held to
// the 1 MiB below.
constexpr std::size_t MAX_RELEASE_BYTES = std::size_t(256) << 20;
constexpr std::size_t MAX_LIST_BYTES = std::size_t(1) << 20;

Json text_or_null(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

// Gives 64 lower-case digits for the 32 digest bytes, the same form published_digest returns, so
// the two can be compared as plain strings.
std::string sha256_hex(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
        hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

net::HttpRequest release_request(const UpdateConfig& config, std::string url, std::size_t limit)
{
    net::HttpRequest request;
    request.url = std::move(url);
    request.user_agent = RELEASE_USER_AGENT;
    // The digest list is fetched through this request too, so the digest check is only worth as
    // much as this peer verification.
    request.verify_peer = true;
    request.max_body_bytes = limit;
    request.connect_timeout = std::chrono::seconds(15);
    // Besides the connect timeout only a minimum speed is set here, with no limit on the total
    // time, so a large file on a slow line is not cut off for its length alone.
    request.low_speed = net::LowSpeedLimit { 1, std::chrono::seconds(60) };
    (void)config;
    return request;
}

net::HttpClientOptions client_options(const UpdateConfig& config)
{
    net::HttpClientOptions options;
    options.user_agent = RELEASE_USER_AGENT;
    options.ca_file = config.ca_file;
    return options;
}

// Any failure, from the network to a missing or non-string "tag_name", gives no tag rather than an
// error. The update then goes on through the "latest" address.
std::optional<std::string> latest_tag(const UpdateConfig& config)
{
    auto answer = net::fetch(release_request(config, config.api_base + "/repos/yt-dlp/yt-dlp/releases/latest", MAX_LIST_BYTES),
        client_options(config));
    if (!answer)
        return std::nullopt;
    auto parsed = parse_json(answer.value().body);
    if (!parsed || !parsed.value().is_object())
        return std::nullopt;
    auto tag = parsed.value().find("tag_name");
    if (tag == parsed.value().end() || !tag->is_string())
        return std::nullopt;
    return tag->get<std::string>();
}

// A tag names its own files, so the asset and its digest list come from one
// release even if a newer one is published in between.
std::string release_file_url(const UpdateConfig& config, const std::optional<std::string>& tag, std::string_view file)
{
    if (tag)
        return fmt::format("{}/yt-dlp/yt-dlp/releases/download/{}/{}", config.download_base, *tag, file);
    // Without a tag the program and the list are two separate lookups of the latest release. If a
    // new one appears between them, the digests differ and the update fails with the target
    // untouched.
    return fmt::format("{}/yt-dlp/yt-dlp/releases/latest/download/{}", config.download_base, file);
}

std::string without_prefix(std::string text, std::string_view prefix)
{
    if (text.starts_with(prefix))
        text.erase(0, prefix.size());
    return text;
}

// A list that cannot be fetched, or that does not name the asset, is as final as a wrong digest:
// the update stops.
Result<void> verify(const UpdateConfig& config, const std::optional<std::string>& tag, std::string_view body)
{
    auto list = net::fetch(release_request(config, release_file_url(config, tag, RELEASE_SUMS), MAX_LIST_BYTES), client_options(config));
    if (!list)
        return Error::format(ytdlp_texts::VERIFY, fmt::format("the digest list could not be fetched: {}", list.error().message));
    if (!list.value().ok())
        return Error::format(ytdlp_texts::VERIFY, fmt::format("the digest list answered HTTP {}", status_with_reason(list.value().status)));
    auto expected = published_digest(list.value().body, RELEASE_ASSET);
    if (!expected)
        return Error::format(ytdlp_texts::VERIFY, "the release lists no digest for it");
    if (sha256_hex(body) != *expected)
        return Error::format(ytdlp_texts::VERIFY, "its digest differs from the published one");
    return {};
}

Result<void> write_executable(const fs::path& path, std::string_view body)
{
    // O_TRUNC reuses a file left by an interrupted run, and O_NOFOLLOW makes the open fail if the
    // name is a symbolic link. A newly created file is the owner's alone until the fchmod below,
    // once the content is complete.
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700));
    if (!file)
        return Error { std::strerror(errno) };
    while (!body.empty()) {
        ssize_t wrote = ::write(file.get(), body.data(), body.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is treated as a failure, since retrying it could loop forever. A
        // short write is normal and continues with the rest.
        if (wrote <= 0)
            return Error { wrote < 0 ? std::strerror(errno) : "the file accepted no bytes" };
        body.remove_prefix(static_cast<std::size_t>(wrote));
    }
    // The content is flushed before the caller renames the file, so a crash cannot leave the final
    // name on data that never reached the disk.
    if (::fsync(file.get()) != 0 || ::fchmod(file.get(), 0755) != 0)
        return Error { std::strerror(errno) };
    // Closed by hand to catch a late write error; release() keeps the destructor from closing the
    // descriptor again. It must be closed before the trial run, as Linux can refuse to execute a
    // file still open for writing.
    if (::close(file.release()) != 0)
        return Error { std::strerror(errno) };
    return {};
}

void remove_quietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

}

std::optional<std::string> tool_version(const std::string& path, const std::vector<std::string>& environment, std::chrono::milliseconds bound)
{
    struct Collect {
        std::mutex mutex;
        std::condition_variable ended_signal;
        bool ended { false };
        std::string out;
    };
    // Shared with the output handler, which keeps its own reference, so output that arrives after
    // this function has returned still finds live memory.
    auto collect = std::make_shared<Collect>();
    platform::ChildOptions options;
    options.argv = { path, "--version" };
    options.environment = environment;
    // A group of its own lets the kill below reach processes the program has started, without
    // touching this one.
    options.new_process_group = true;
    options.raw_output = true;
    auto handler = [collect](const platform::ChildOutput& output) {
        using Kind = platform::ChildOutput::Kind;
        std::lock_guard lock(collect->mutex);
        // The size is tested before the append, so the text can pass 64 KiB by one chunk; later
        // output is dropped.
        if (output.kind == Kind::Stdout && collect->out.size() < 64 * 1024)
            collect->out += output.text;
        if (output.kind == Kind::End) {
            collect->ended = true;
            collect->ended_signal.notify_all();
        }
    };
    auto process = platform::ChildProcess::spawn(std::move(options), std::move(handler));
    if (!process)
        return std::nullopt;
    {
        std::unique_lock lock(collect->mutex);
        // The predicate covers an end that was signalled before the wait began, as well as
        // spurious wake-ups.
        if (!collect->ended_signal.wait_for(lock, bound, [&] { return collect->ended; })) {
            // The handler takes this mutex too, so it is released before the output is stopped and
            // the process is waited for.
            lock.unlock();
            process.value()->stop_output();
            (void)process.value()->signal_group(SIGKILL);
            (void)process.value()->wait_for_exit(std::chrono::seconds(5));
            return std::nullopt;
        }
    }
    // The end of the output does not tell how the program ended, so its exit code is fetched
    // separately.
    auto exit = process.value()->wait_for_exit(std::chrono::seconds(5));
    if (!exit || exit->code != 0)
        return std::nullopt;
    // The view from trim_ascii_space points into a temporary string, so it has to be copied within
    // this same statement.
    std::string version(trim_ascii_space(utf8_lossy(collect->out)));
    if (version.empty())
        return std::nullopt;
    return version;
}

Json ytdlp_info(const std::optional<std::string>& located, const std::vector<std::string>& environment)
{
    Json info = Json::object();
    info["found"] = located.has_value();
    info["path"] = text_or_null(located);
    // A program that is found but does not answer still has "found" true and its path, with a null
    // version.
    info["version"] = located ? text_or_null(tool_version(*located, environment)) : Json(nullptr);
    return info;
}

std::optional<std::string> published_digest(std::string_view sums, std::string_view asset)
{
    while (!sums.empty()) {
        auto end = sums.find('\n');
        auto line = trim_ascii_space(sums.substr(0, end));
        auto gap = line.find_first_of(" \t");
        if (gap != std::string_view::npos) {
            auto digest = line.substr(0, gap);
            auto name = trim_ascii_space(line.substr(gap));
            if (name.starts_with('*'))
                name.remove_prefix(1); // binary-mode marker
            // A SHA-256 digest is 64 hex digits. A line with any other first column is passed
            // over, even if it names the asset.
            bool hex = digest.size() == 64 && digest.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
            // The name must match in full, so "yt-dlp_linux" does not count as "yt-dlp". Lower
            // case is needed for the comparison with sha256_hex.
            if (hex && name == asset)
                return ascii_lower(digest);
        }
        if (end == std::string_view::npos)
            break;
        sums.remove_prefix(end + 1);
    }
    return std::nullopt;
}

Result<Json> YtdlpUpdater::update(const UpdateConfig& config)
{
    // Held through the download and the install, because two runs at once would write the same
    // temporary file.
    std::lock_guard one_at_a_time(m_mutex);

    fs::path target = config.target_folder / RELEASE_ASSET;
    // In the target's own folder, because rename(2) cannot move a file between file systems.
    fs::path temp = config.target_folder / (std::string(RELEASE_ASSET) + ".tmp");
    auto tag = latest_tag(config);
    std::optional<std::string> installed;
    std::error_code ignored;
    if (fs::exists(target, ignored))
        installed = tool_version(target.string(), config.child_environment, config.version_timeout);

    // Captures by reference, so "latestVersion" is the tag found above, or null when the lookup
    // failed.
    auto result = [&](const char* status, const std::optional<std::string>& version) {
        Json answer = Json::object();
        answer["status"] = status;
        answer["path"] = target.string();
        answer["version"] = text_or_null(version);
        answer["latestVersion"] = text_or_null(tag);
        answer["message"] = nullptr;
        return answer;
    };
    // Both must be known to skip the download. A target that is missing or does not run leaves
    // `installed` empty and is replaced even when the tag is known.
    if (tag && installed && trim_ascii_space(*tag) == trim_ascii_space(*installed))
        return result("upToDate", installed);

    std::string url = release_file_url(config, tag, RELEASE_ASSET);
    logger()->info("[yt-dlp] Downloading latest release from {}", url);
    auto download = net::fetch(release_request(config, url, MAX_RELEASE_BYTES), client_options(config));
    if (!download)
        return Error::format(ytdlp_texts::DOWNLOAD, without_prefix(download.error().message, "HTTP request failed: "));
    if (!download.value().ok())
        return Error::format(ytdlp_texts::STATUS, status_with_reason(download.value().status));
    const std::string& body = download.value().body;
    if (body.empty())
        return Error { ytdlp_texts::EMPTY };
    // Checked before anything is written or run.
    KEMRA_TRY(verify(config, tag, body));

    // The error is ignored because a folder that could not be made shows up as a failed open in
    // write_executable.
    fs::create_directories(config.target_folder, ignored);
    if (auto written = write_executable(temp, body); !written) {
        remove_quietly(temp);
        return Error::format(ytdlp_texts::WRITE, written.error().message);
    }
    // The trial run uses the temporary file, so a release that does not start here never replaces
    // a working copy. It also supplies the version reported at the end.
    auto version = tool_version(temp.string(), config.child_environment, config.version_timeout);
    if (!version) {
        remove_quietly(temp);
        return Error { ytdlp_texts::NOT_RUNNING };
    }
    // rename(2) replaces the target in one step: there is never a moment without one.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        // Saved first, since removing the temporary file can change errno.
        std::string cause = std::strerror(errno);
        remove_quietly(temp);
        return Error::format(ytdlp_texts::INSTALL, cause);
    }
    logger()->info("[yt-dlp] Updated to {}", *version);
    return result("updated", version);
}

}

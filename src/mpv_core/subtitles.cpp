/*
 * Turns the address of a Jellyfin subtitle into a local file that the player can open, falling
 * back to the address itself when a step fails. The download goes through a fixed chain: address
 * test, fetch, folder check, pruning of old files, cleaning of the text and an atomic write. The
 * file name carries the process id and a hash of the address, and the later ownership test
 * recognises that same shape, so the two must change together. Nothing is kept in memory between
 * calls; the folder is the only shared state.
 */
#include "mpv_core/subtitles.h"

#include "core/ascii.h"
#include "core/siphash.h"
#include "net/http_client.h"
#include "shell/app_handle.h"
#include "shell/store.h"

#include <fmt/format.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace kemra::mpv_core {

namespace {

using namespace std::chrono_literals;

constexpr auto DOWNLOAD_TIMEOUT = 30s;
// Text subtitles, styled ones with embedded fonts included, stay well below this.
constexpr std::size_t DOWNLOAD_MAX_BODY_BYTES = std::size_t(16) << 20;
constexpr auto PRUNE_AGE = std::chrono::seconds(86'400);
constexpr std::string_view FILE_PREFIX = "jf-";

bool is_ascii_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_ascii_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_start(std::string_view text)
{
    while (!text.empty() && is_ascii_space(text.front()))
        text.remove_prefix(1);
    return text;
}

bool is_jellyfin_subtitle_address(std::string_view path)
{
    auto lower = ascii_lower(path);
    // Lower-casing serves the comparison only; the caller still fetches the address exactly as
    // given.
    return (lower.starts_with("http://") || lower.starts_with("https://")) && lower.find("/subtitles/") != std::string::npos;
}

// Removes regular files older than a day; everything else, and every error, is left alone.
void prune(const std::filesystem::path& folder)
{
    std::error_code error;
    auto now = std::filesystem::file_time_type::clock::now();
    // If the folder cannot be opened, the iterator equals the end and the loop body never runs.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code entry_error;
        // is_regular_file follows links, so a link to a regular file would pass it; the second
        // test is what keeps links out.
        if (!entry.is_regular_file(entry_error) || entry.is_symlink(entry_error))
            continue;
        // On failure the returned time is the smallest one possible, so the error must be checked
        // before that time is subtracted from now.
        auto written = entry.last_write_time(entry_error);
        if (entry_error)
            continue;
        if (now - written > PRUNE_AGE)
            std::filesystem::remove(entry.path(), entry_error);
    }
}

bool looks_like_own_file_name(std::string_view name)
{
    if (!name.starts_with(FILE_PREFIX))
        return false;
    name.remove_prefix(FILE_PREFIX.size());
    auto dash = name.find('-');
    auto dot = name.rfind('.');
    // Both the number and the hash need at least one character. "jf-12-ab.srt" leaves "12-ab.srt"
    // with the dash at 2 and the dot at 5, which passes; "jf-12-.srt" has its dot at 3, directly
    // after the dash, and is refused.
    if (dash == 0 || dash == std::string_view::npos || dot == std::string_view::npos || dot <= dash + 1)
        return false;
    auto pid = name.substr(0, dash);
    auto hash = name.substr(dash + 1, dot - dash - 1);
    // The number is not compared with the running process, so a file left by an earlier run still
    // matches.
    return std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })
        && std::all_of(hash.begin(), hash.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}

Result<std::filesystem::path> subtitle_temp_folder(shell::AppHandle& app)
{
    auto folder = app.paths().runtime / std::string(SUBTITLE_FOLDER_NAME);
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    // The last folder is made with mkdir so that it has its narrow mode from the start. An
    // existing entry is accepted here and examined by the checks that follow.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Error::format("cannot create {}: {}", folder.string(), std::strerror(errno));
    struct stat info {};
    // lstat does not follow links, so a symbolic link under this name fails the directory test
    // even when it points to a directory.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return Error::format("{} is not a folder of this user", folder.string());
    if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return Error::format("cannot make {} private", folder.string());
    return folder;
}

std::string subtitle_extension(std::string_view url)
{
    // The query and fragment go first, so that a dot inside them is not taken for the extension's.
    // Without either, cut is npos and substr keeps the whole address.
    auto cut = url.find_first_of("?#");
    auto part = url.substr(0, cut);
    auto dot = part.rfind('.');
    if (dot == std::string_view::npos)
        return ".vtt";
    auto extension = part.substr(dot + 1);
    // The last dot may belong to an earlier part of the address: "a.b/Stream" yields "b/Stream",
    // which is too long and contains a slash, so the default is used.
    if (extension.size() < 2 || extension.size() > 5 || !std::all_of(extension.begin(), extension.end(), is_ascii_alnum))
        return ".vtt";
    return "." + ascii_lower(extension);
}

std::string subtitle_file_name(std::string_view url, unsigned long pid)
{
    // The same address in the same process gives the same name. The hash is written in lower-case
    // hex because looks_like_own_file_name accepts no capitals.
    return fmt::format("{}{}-{:x}{}", FILE_PREFIX, pid, siphash<1, 3>(url), subtitle_extension(url));
}

std::vector<std::string> strip_region_settings(std::string_view settings)
{
    // "line:80% region:fred align:start" gives "line:80%" and "align:start"; the order of the kept
    // settings is unchanged.
    std::vector<std::string> kept;
    std::size_t i = 0;
    while (i < settings.size()) {
        while (i < settings.size() && is_ascii_space(settings[i]))
            ++i;
        auto start = i;
        while (i < settings.size() && !is_ascii_space(settings[i]))
            ++i;
        if (i > start) {
            auto token = settings.substr(start, i - start);
            if (!ascii_lower(token).starts_with("region:"))
                kept.emplace_back(token);
        }
    }
    return kept;
}

std::string clean_subtitle_text(std::string_view bytes)
{
    // The byte order mark must go before the WEBVTT test, which would otherwise not match. It is
    // dropped from other formats too.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    // Other formats, and bytes that are not valid UTF-8, are returned as they are instead of being
    // edited line by line.
    if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)
        || !trim_start(bytes).starts_with("WEBVTT"))
        return std::string(bytes);

    std::string out;
    out.reserve(bytes.size());
    bool timing_seen = false;
    while (!bytes.empty()) {
        auto newline = bytes.find('\n');
        auto line = bytes.substr(0, newline);
        // A last line without a newline consumes the rest and ends the loop. Each line written
        // gets a plain "\n", so CRLF endings become LF.
        bytes.remove_prefix(newline == std::string_view::npos ? bytes.size() : newline + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);

        // Only lines before the first timing line are dropped this way; cue text that happens to
        // begin with "Region:" is kept.
        if (!timing_seen && ascii_lower(trim_start(line)).starts_with("region:"))
            continue;
        auto arrow = line.find("-->");
        if (arrow != std::string_view::npos) {
            timing_seen = true;
            // Timing lines without a region are copied untouched. In "00:01.000 --> 00:04.000
            // region:fred line:0" the end time is simply the first token after the arrow, so it
            // survives and the result is "00:01.000 --> 00:04.000 line:0".
            if (line.find("region:") != std::string_view::npos) {
                auto settings = strip_region_settings(trim_ascii_space(line.substr(arrow + 3)));
                out += fmt::format("{} --> {}\n", trim_ascii_space(line.substr(0, arrow)), fmt::join(settings, " "));
                continue;
            }
        }
        out.append(line);
        out.push_back('\n');
    }
    return out;
}

std::string download_jellyfin_subtitle(shell::AppHandle& app, const std::string& path)
{
    if (!is_jellyfin_subtitle_address(path))
        return path;
    net::HttpRequest request;
    request.url = path;
    request.total_timeout = DOWNLOAD_TIMEOUT;
    request.max_body_bytes = DOWNLOAD_MAX_BODY_BYTES;
    auto response = net::fetch(request);
    if (!response || !response.value().ok())
        return path;
    auto folder = subtitle_temp_folder(app);
    if (!folder)
        return path;
    // Old files are cleared only here, as part of a download that has already fetched its body.
    prune(folder.value());
    auto file = folder.value() / subtitle_file_name(path, static_cast<unsigned long>(::getpid()));
    if (!shell::write_file_atomically(file, clean_subtitle_text(response.value().body), 0600))
        return path;
    return file.string();
}

bool is_own_temp_subtitle(shell::AppHandle& app, const std::string& path)
{
    std::filesystem::path file(path);
    if (!looks_like_own_file_name(file.filename().string()))
        return false;
    std::error_code error;
    // Both folders are resolved before they are compared, so links or ".." in either spelling do
    // not matter. The comparison is with the direct parent, so a file in a subfolder is refused.
    auto folder = std::filesystem::weakly_canonical(app.paths().runtime / std::string(SUBTITLE_FOLDER_NAME), error);
    if (error)
        return false;
    auto parent = std::filesystem::weakly_canonical(file.parent_path(), error);
    if (error || parent != folder)
        return false;
    // The link itself is examined, not its target, so a link with a matching name is not a regular
    // file. A missing file answers false as well.
    auto status = std::filesystem::symlink_status(file, error);
    return !error && std::filesystem::is_regular_file(status);
}

}

/*
 * Turns a schedule, a classified stream and the user's settings into a free output path, a user
 * agent and the complete FFmpeg argument list. No function keeps state between calls: the user
 * agent, reconnect strategy and extra options have to be in the input struct before the command is
 * built. The protocol table serves twice, as the test for an acceptable stream URL and as the
 * whitelist FFmpeg gets. Extra options typed by the user pass a tokenizer and then an allow list,
 * and one bad token refuses the whole setting.
 */
#include "dvr/recorder/command_line.h"

#include "core/ascii.h"
#include "core/log.h"
#include "core/unicode_space.h"
#include "dvr/logger.h"
#include "dvr/recordings.h"
#include "dvr/recorder/recorder_shell.h"
#include "dvr/recorder/stream_url_mask.h"
#include "tools/tool_finders.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace kemra::dvr {

namespace {

bool is_http(std::string_view url)
{
    return url.starts_with("http://") || url.starts_with("https://");
}

std::string scheme_of(std::string_view url)
{
    auto separator = url.find("://");
    if (separator == std::string_view::npos || separator == 0)
        return {};
    return ascii_lower(url.substr(0, separator));
}

// Options FFmpeg may be given before "-i" and after it; anything else could
// make it write or read files of its own choosing (a second output, a tee, a
// report file).
constexpr std::array<std::string_view, 13> INPUT_OPTIONS = { "-probesize", "-analyzeduration", "-fflags",
    "-rw_timeout", "-headers", "-cookies", "-seekable", "-reconnect_delay_max", "-reconnect_on_http_error",
    "-thread_queue_size", "-re", "-rtsp_transport", "-buffer_size" };
constexpr std::array<std::string_view, 8> OUTPUT_OPTIONS = { "-map", "-metadata", "-bsf:v", "-bsf:a",
    "-max_muxing_queue_size", "-avoid_negative_ts", "-sn", "-dn" };
// Options that take no value. An option allowed above but absent here makes
// split_extra_ffmpeg_args consume the next token as its value, so a new flag has to be added to
// both lists.
constexpr std::array<std::string_view, 3> FLAG_OPTIONS = { "-re", "-sn", "-dn" };
// The allow lists would refuse these as well; listing them gives the user a message that says why.
constexpr std::array<std::string_view, 7> MANAGED_OPTIONS = { "-i", "-y", "-n", "-t", "-to", "-stats", "-progress" };

constexpr std::size_t MAX_EXTRA_CHARS = 500;
constexpr std::size_t MAX_EXTRA_TOKENS = 64;
constexpr std::size_t MAX_FILE_NAME_BYTES = 255;

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool is_continuation(char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits tell them from the
    // first byte of a character.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t char_count(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

bool looks_like_path_or_url(std::string_view token)
{
    if (token.starts_with("http://") || token.starts_with("https://") || token.starts_with("/")
        || token.starts_with("./") || token.starts_with("../") || token.starts_with("\\") || token.starts_with(".\\"))
        return true;
    // The size test also guards the indexing below: a token shorter than three bytes makes
    // `letter` false and ends the check there.
    bool letter = token.size() >= 3 && ((token[0] >= 'a' && token[0] <= 'z') || (token[0] >= 'A' && token[0] <= 'Z'));
    return letter && token[1] == ':' && (token[2] == '/' || token[2] == '\\');
}

// Splits on Unicode white space outside quotes. Quotes may open in the middle of a token and are
// dropped, so a"b c"d becomes the single token ab cd; a backslash is an ordinary character and
// escapes nothing. An empty pair of quotes yields no token.
Result<std::vector<std::string>> tokenize(std::string_view text)
{
    std::vector<std::string> tokens;
    std::string current;
    char quote = 0;
    bool in_token = false;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        // Tested before the quote branch, so a line break is refused inside quotes too.
        if (c == '\n' || c == '\r')
            return Error { "line breaks are not allowed" };
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                current.push_back(c);
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            in_token = true;
            ++i;
            continue;
        }
        if (auto space = leading_unicode_space(text.substr(i))) {
            if (!current.empty())
                tokens.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next token
            // starts.
            current.clear();
            in_token = false;
            i += space;
            continue;
        }
        current.push_back(c);
        in_token = true;
        ++i;
    }
    if (quote)
        return Error { "unbalanced quote" };
    if (in_token && !current.empty())
        tokens.push_back(std::move(current));
    return tokens;
}

std::string utc_time_text(std::int64_t seconds)
{
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts {};
    // A year that does not fit in std::tm makes gmtime_r fail; the file name then carries
    // "unknown" instead of a time.
    if (!::gmtime_r(&time, &parts))
        return "unknown";
    std::array<char, 32> buffer {};
    auto size = std::strftime(buffer.data(), buffer.size(), "%Y-%m-%dT%H-%M-%S", &parts);
    return size ? std::string(buffer.data(), size) : "unknown";
}

// `text` cut to at most `bytes`, never inside a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // text[bytes] is the first byte to be dropped; while it is a continuation byte the cut would
    // split a character. For "aé" (3 bytes) cut to 2, the byte at index 2 continues the "é", so
    // the cut moves back to 1 and leaves "a".
    while (bytes > 0 && is_continuation(text[bytes]))
        --bytes;
    return text.substr(0, bytes);
}

bool path_taken(const DvrDatabase& database, const std::filesystem::path& path)
{
    // A failed lookup counts as "no row", which leaves the decision to the file system check
    // below.
    auto recorded = recording_path_exists(database, path.string());
    if (recorded && recorded.value())
        return true;
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still occupies its
    // name.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error)) && !error;
}

}

// Case and surrounding white space do not matter, and unknown or empty text means Auto, so a
// mistyped setting cannot fail a recording.
ReconnectStrategy parse_reconnect_strategy(std::string_view text)
{
    auto word = ascii_lower(trim_unicode_space(text));
    if (word == "on" || word == "always" || word == "aggressive")
        return ReconnectStrategy::Aggressive;
    if (word == "off" || word == "none" || word == "disabled")
        return ReconnectStrategy::Off;
    return ReconnectStrategy::Auto;
}

std::string_view reconnect_strategy_name(ReconnectStrategy strategy)
{
    switch (strategy) {
    case ReconnectStrategy::Aggressive:
        return reconnect_strategy::AGGRESSIVE;
    case ReconnectStrategy::Off:
        return reconnect_strategy::OFF;
    case ReconnectStrategy::Auto:
        break;
    }
    return reconnect_strategy::AUTO;
}

// A live stream that is not HLS gets all five options under Auto. HLS under Auto leaves out
// -reconnect_at_eof, because playlists and segments end normally and each end would look like a
// lost connection. A catch-up leaves out both live options, since reaching its end is expected.
std::vector<std::string> build_reconnect_args(ReconnectStrategy strategy, bool hls, bool catch_up)
{
    if (strategy == ReconnectStrategy::Off)
        return {};
    std::vector<std::string> args { "-reconnect", "1", "-reconnect_delay_max", "5", "-reconnect_on_network_error", "1" };
    if (!catch_up) {
        args.insert(args.end(), { "-reconnect_streamed", "1" });
        if (!(strategy == ReconnectStrategy::Auto && hls))
            args.insert(args.end(), { "-reconnect_at_eof", "1" });
    }
    return args;
}

bool ffmpeg_available(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::exists(path, error))
        return true;
    // Only a bare name such as "ffmpeg" is looked up on PATH; a path with a directory part either
    // exists or is unavailable.
    if (path.has_parent_path())
        return false;
    const char* variable = std::getenv("PATH");
    return tools::search_path(variable ? variable : "", path.string()).has_value();
}

bool is_stalker_url(const std::optional<std::string>& stored_url)
{
    return stored_url && stored_url->starts_with("stalker_");
}

std::string protocol_whitelist_for(std::string_view url)
{
    auto scheme = scheme_of(url);
    if (scheme == "http" || scheme == "https")
        return "http,https,tcp,tls,crypto,httpproxy,data";
    if (scheme == "rtmp" || scheme == "rtmps")
        return "rtmp,rtmps,tcp,tls";
    if (scheme == "rtsp")
        return "rtsp,rtp,udp,tcp";
    if (scheme == "udp" || scheme == "rtp")
        return "udp,rtp";
    return {};
}

Result<void> check_stream_url(std::string_view url)
{
    if (protocol_whitelist_for(url).empty() || url.find("://") + 3 == url.size())
        return Error::format("Unsupported stream URL: {}", mask_stream_url(url));
    return {};
}

// The first match wins: the source's own user_agent, the Stalker agent for a source of that type
// or an id with that prefix, the global setting, then the default. Blank agents are passed over.
// If the sources cannot be read, the id prefix alone decides.
std::string resolve_user_agent(RecorderShell& shell, std::string_view source_id)
{
    bool stalker_id = source_id.starts_with("stalker_");
    auto sources = shell.settings_store_value("sources");
    if (!sources) {
        logger()->warn("[DVR Recorder] Could not access .settings.dat store: {}. Falling back to default User-Agent.",
            sources.error().message);
        return stalker_id ? STALKER_USER_AGENT : DEFAULT_USER_AGENT;
    }
    std::optional<Json> settings;
    if (auto value = shell.settings_store_value("settings"); value && value.value()) {
        settings = std::move(*value.value());
    } else if (auto top = shell.settings_store_value("globalLiveTvUserAgent"); top && top.value()) {
        // Wrapped like the settings object so that the lookup at the end handles both forms. This
        // top-level key is read only when there is no settings value at all.
        settings = Json { { "globalLiveTvUserAgent", *top.value() } };
    }
    if (const auto& list = sources.value(); list && list->is_array()) {
        for (const auto& entry : *list) {
            if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string() || entry["id"].get<std::string>() != source_id)
                continue;
            if (auto agent = entry.find("user_agent"); agent != entry.end() && agent->is_string()) {
                auto trimmed = trim_unicode_space(agent->get_ref<const std::string&>());
                if (!trimmed.empty())
                    return std::string(trimmed);
            }
            if (auto type = entry.find("type"); type != entry.end() && type->is_string() && *type == "stalker")
                return STALKER_USER_AGENT;
            // The first entry with this id decides; a later duplicate is not looked at.
            break;
        }
    }
    // Stands before the global setting, so a user agent meant for ordinary sources does not
    // replace the Stalker one.
    if (stalker_id)
        return STALKER_USER_AGENT;
    if (settings && settings->is_object()) {
        if (auto global = settings->find("globalLiveTvUserAgent"); global != settings->end() && global->is_string()) {
            auto trimmed = trim_unicode_space(global->get_ref<const std::string&>());
            if (!trimmed.empty())
                return std::string(trimmed);
        }
    }
    return DEFAULT_USER_AGENT;
}

Result<std::vector<std::string>> split_extra_ffmpeg_args(ExtraArgsPlace place, std::string_view text)
{
    auto trimmed = trim_unicode_space(text);
    if (trimmed.empty())
        return std::vector<std::string>();
    if (char_count(trimmed) > MAX_EXTRA_CHARS)
        return Error::format("more than {} characters", MAX_EXTRA_CHARS);
    auto tokens = KEMRA_TRY(tokenize(trimmed));
    if (tokens.size() > MAX_EXTRA_TOKENS)
        return Error::format("more than {} arguments", MAX_EXTRA_TOKENS);
    // This pass looks at values as well as options, so "-metadata -y" is refused although -y
    // stands where a value belongs. The name ends at the first "=" and is lower-cased, so "-T=5"
    // is caught as -t.
    for (const auto& token : tokens) {
        auto name = ascii_lower(std::string_view(token).substr(0, token.find('=')));
        if (contains(MANAGED_OPTIONS, name))
            return Error::format("{} is managed by the app", name);
        if (looks_like_path_or_url(token))
            return Error::format("{} looks like a file or URL; quote it and pass it as the value of a flag", token);
    }
    // Walks option by option. For "-map 0 -sn", -map is allowed and the inner ++i consumes "0",
    // then -sn is a flag and takes nothing. Options are compared as typed, so "-MAP" is refused.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const auto& option = tokens[i];
        bool allowed = place == ExtraArgsPlace::Input ? contains(INPUT_OPTIONS, option) : contains(OUTPUT_OPTIONS, option);
        if (!allowed)
            return Error::format("{} is not an allowed option", option);
        if (contains(FLAG_OPTIONS, option))
            continue;
        if (++i == tokens.size())
            return Error::format("{} needs a value", option);
    }
    return tokens;
}

std::vector<std::string> parse_extra_ffmpeg_args(std::string_view setting_name, std::string_view text)
{
    // Every name other than "extra_input_args" is checked against the output options.
    auto place = setting_name == "extra_input_args" ? ExtraArgsPlace::Input : ExtraArgsPlace::Output;
    auto tokens = split_extra_ffmpeg_args(place, text);
    if (!tokens) {
        logger()->error("[DVR Recorder] Ignoring {} from settings: {}", setting_name, tokens.error().message);
        return {};
    }
    return tokens.release_value();
}

std::string recording_name_part(std::string_view text, std::size_t max_chars)
{
    std::string part;
    std::size_t chars = 0;
    for (char c : text) {
        // The limit is tested only at the first byte of a character, so a character is kept whole.
        // With a limit of 2, "aéb" stops at "b" and gives "aé".
        if (!is_continuation(c) && chars++ == max_chars)
            break;
        auto byte = static_cast<unsigned char>(c);
        bool reserved = std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos;
        part.push_back(reserved || byte < 0x20 || byte == 0x7F ? '_' : c);
    }
    return part;
}

RecordingPath build_recording_path(
    const DvrDatabase& database, const std::filesystem::path& folder, const DvrSchedule& schedule, std::string_view channel_name)
{
    // The character limits do not bound the bytes: 30 and 50 characters of four bytes each are
    // already 320, so first_free_recording_path still has to shorten the stem.
    auto name = fmt::format("{}_{}_{}.ts", utc_time_text(schedule.scheduled_start), recording_name_part(channel_name, 30),
        recording_name_part(schedule.program_title, 50));
    // Splits at the last dot, so dots in a channel name or title stay in the stem.
    auto dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "ts" : name.substr(dot + 1);
    return first_free_recording_path(database, folder, stem, extension);
}

RecordingPath first_free_recording_path(const DvrDatabase& database, const std::filesystem::path& folder, std::string_view stem,
    std::string_view extension, std::size_t reserved_bytes)
{
    for (std::uint64_t number = 0;; ++number) {
        std::string suffix = number == 0 ? "" : fmt::format("_{}", number);
        // The stem gives way, not the number, so each attempt tries a different name. For "mkv"
        // with 5 reserved bytes and suffix "_1" the stem gets 255 - 5 - 2 - 1 - 3 = 244 bytes. The
        // arithmetic is unsigned: the reserve, suffix and extension must stay below 255 together.
        auto room = MAX_FILE_NAME_BYTES - reserved_bytes - suffix.size() - 1 - extension.size();
        auto candidate = fmt::format("{}{}.{}", cut_utf8(stem, room), suffix, extension);
        auto path = folder / candidate;
        // The name is found free but not claimed; a file can still appear under it before the
        // caller creates its own.
        if (!path_taken(database, path))
            return { candidate, path };
    }
}

// Position matters to FFmpeg: options before -i apply to the input, those after it to the output
// file, whose path comes last.
std::vector<std::string> build_recording_command(const RecordingCommandInputs& inputs)
{
    bool hls = inputs.classification.stream_type == StreamType::Hls;
    std::vector<std::string> args { inputs.ffmpeg_path.string(), "-stats" };
    auto append = [&](const std::vector<std::string>& more) { args.insert(args.end(), more.begin(), more.end()); };
    // These options belong to FFmpeg's HTTP protocol, so other schemes go without them.
    if (is_http(inputs.stream_url)) {
        append({ "-user_agent", inputs.user_agent });
        append(build_reconnect_args(inputs.reconnect_strategy, hls, inputs.catch_up));
    }
    append(inputs.extra_input_args);
    if (hls && inputs.allow_permissive_hls_extensions)
        append({ "-allowed_segment_extensions", "ALL", "-extension_picky", "0" });
    // A catch-up starts at the first segment of the playlist so that nothing is lost; a live
    // recording starts at the newest.
    if (hls && inputs.catch_up)
        append({ "-live_start_index", "0", "-http_persistent", "1" });
    else if (hls)
        append({ "-live_start_index", "-1", "-http_persistent", "0" });
    if (auto whitelist = protocol_whitelist_for(inputs.stream_url); !whitelist.empty())
        append({ "-protocol_whitelist", whitelist });
    append({ "-timeout", "30000000", "-i", inputs.stream_url, "-c", "copy", "-fflags", "+flush_packets" });
    append(inputs.extra_output_args);
    // With a programme from 1000 to 4600, paddings of 60 and 120 and a start at 1500, a live
    // recording gets 4720 - 1500 = 3220 seconds and a catch-up 3600 + 180 = 3780. A live start
    // after the padded end would give zero or less, hence the minimum of 1.
    if (inputs.scheduled_end != 0) {
        auto padded_end = inputs.scheduled_end + inputs.end_padding_sec;
        auto duration = inputs.catch_up
            ? (inputs.scheduled_end - inputs.scheduled_start) + inputs.start_padding_sec + inputs.end_padding_sec
            : std::max<std::int64_t>(1, padded_end - inputs.started_at);
        append({ "-t", std::to_string(duration) });
    }
    append({ "-y", inputs.output_path.string() });
    return args;
}

// The catch-up formula of build_recording_command, independent of when the recording really
// started.
std::int64_t recording_duration(const DvrSchedule& schedule)
{
    return (schedule.scheduled_end - schedule.scheduled_start) + schedule.start_padding_sec + schedule.end_padding_sec;
}

}

/*
 * Reports playback to a Jellyfin server and tells the embedded page when it ends. confirm_playback
 * parses the play address into a session and queues a start; on_jellyfin_mpv_status turns player
 * states into progress and stop reports; notify_playback_ended closes the session and waits for
 * its stop to go through. All three share JellyfinEmbedState, change it under its locks and send
 * from copies after unlocking. Reports pass through the state's one queue, which keeps them in
 * order. The session's stopped flag lets at most one stop be queued per session, whichever
 * function sees the end first.
 */
#include "jellyfin_web/session_reporter.h"

#include "core/ascii.h"
#include "core/log.h"
#include "core/redact.h"
#include "core/unicode_space.h"
#include "jellyfin_web/jellyfin_log.h"
#include "jellyfin_web/shell_access.h"
#include "jellyfin_web/text_helpers.h"
#include "jellyfin_web/web_url.h"
#include "mpv_core/engine_routing.h"
#include "net/http_client.h"
#include "shell/app_handle.h"
#include "shell/capability.h"
#include "shell/child_web_view.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace kemra::jellyfin_web {

namespace {

constexpr const char* PLAYBACK_STATE_EVENT = "jellyfin:playback-state";
constexpr const char* ENDED_CALL = "window.__kemraOnPlaybackEnded && window.__kemraOnPlaybackEnded();";

// Takes 8 or more hex digits or dashes, so /videos/1a2b3c4d/ counts as a media path and
// /videos/stream/ does not.
bool is_id_segment(std::string_view segment)
{
    if (segment.size() < 8)
        return false;
    for (char c : segment) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '-')
            return false;
    }
    return true;
}

// An optional "+", then digits, within 64 bits; anything else is 0.
std::uint64_t read_ticks(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return 0;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit without an error, so the end test is what turns
    // "12abc" into 0 rather than 12.
    if (error != std::errc {} || end != text.data() + text.size())
        return 0;
    return value;
}

net::HttpRequest report_request(const std::string& server_url, std::string_view path, const std::string& token, const Json& body)
{
    net::HttpRequest request;
    request.method = "POST";
    request.url = server_url + std::string(path);
    request.headers = { { "X-Emby-Token", token }, { "Authorization", jellyfin_auth_header(token, machine_name()) },
        { "Content-Type", "application/json" } };
    request.body = body.dump();
    request.total_timeout = REPORT_TIMEOUT;
    // The token travels in the headers, so no redirect is followed that could carry it elsewhere.
    request.redirects.max_redirects = 0;
    return request;
}

// Best effort: a null client becomes an error Result, so it ends in the same debug line as a
// failed request, with nothing retried or passed on.
void send_report(net::HttpClient* client, const net::HttpRequest& request)
{
    auto sent = client ? client->perform(request) : Result<net::HttpResponse>(Error { "no HTTP client" });
    if (!sent)
        logger()->debug("[Jellyfin] API report to {} failed: {}", redact_url(request.url), redact_text(sent.error().message));
}

ReportQueue::Spawner spawner(shell::AppHandle& app)
{
    return [&app](std::function<void()> drain) { app.runtime().spawn(std::move(drain)); };
}

void spawn_report(shell::AppHandle& app, JellyfinEmbedState& state, const JellyfinPlaybackSession& session,
    std::string_view path, const Json& body)
{
    // Built on the calling thread, so the queued job owns all it needs and later changes to the
    // session don't reach it.
    auto request = report_request(session.server_url, path, session.api_key, body);
    state.reports.push(spawner(app), [request = std::move(request)](net::HttpClient* client) { send_report(client, request); });
}

void report_playback_start(shell::AppHandle& app, JellyfinEmbedState& state, const JellyfinPlaybackSession& session)
{
    spawn_report(app, state, session, "/Sessions/Playing", start_report_body(session));
}

void report_playback_progress(shell::AppHandle& app, JellyfinEmbedState& state, const JellyfinPlaybackSession& session,
    std::uint64_t ticks, std::string_view event, bool paused)
{
    spawn_report(app, state, session, "/Sessions/Playing/Progress", progress_report_body(session, ticks, event, paused));
}

void report_playback_stopped(
    shell::AppHandle& app, JellyfinEmbedState& state, const JellyfinPlaybackSession& session, std::uint64_t ticks)
{
    spawn_report(app, state, session, "/Sessions/Playing/Stopped", stopped_report_body(session, ticks));
}

void evaluate_in_embed(shell::AppHandle& app, const std::string& script)
{
    if (auto view = embed_view(app))
        (void)view->evaluate(script);
}

std::uint64_t raise_generation(JellyfinEmbedState& state)
{
    std::lock_guard lock(state.generation_mutex);
    return ++state.playback_generation;
}

void fit_player(shell::AppHandle& app)
{
    (void)mpv_core::apply_mpv_geometry(app, 0, 0, 0, 0);
}

// Sleeps between passes, so it is meant for a background task. The generation is compared after
// each sleep, since a newer confirmation or end may have come meanwhile, and the lock is released
// before fitting.
void reapply_player_geometry(shell::AppHandle& app, JellyfinEmbedState& state, std::uint64_t generation)
{
    for (auto delay : GEOMETRY_REAPPLY_DELAYS) {
        state.clocks.sleep(delay);
        {
            std::lock_guard lock(state.generation_mutex);
            if (state.playback_generation != generation)
                return;
        }
        fit_player(app);
    }
}

Json optional_text(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json("");
}

}

// Recovers the server, item and query values from a stream address; nullopt without a host or
// without an id after a videos or audio segment. For the path /jf/Videos/1a2b-3c4d/stream the
// segments are "", jf, Videos, 1a2b-3c4d and stream: media is 2, the item id becomes 1a2b3c4d and
// the server URL ends in /jf.
std::optional<ParsedPlayUrl> parse_play_url(std::string_view text)
{
    auto parsed = parse_web_url(text);
    if (!parsed || !parsed.value().has_host || parsed.value().host.empty())
        return std::nullopt;
    const auto& url = parsed.value();
    std::vector<std::string_view> segments;
    std::string_view path = url.path;
    std::size_t pos = 0;
    while (true) {
        auto slash = path.find('/', pos);
        segments.push_back(path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos));
        if (slash == std::string_view::npos)
            break;
        pos = slash + 1;
    }
    std::size_t media = 0;
    bool found = false;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        auto name = ascii_lower(segments[i]);
        if ((name == "videos" || name == "audio") && is_id_segment(segments[i + 1])) {
            media = i;
            found = true;
            break;
        }
    }
    if (!found)
        return std::nullopt;
    ParsedPlayUrl out;
    for (char c : segments[media + 1]) {
        if (c != '-')
            out.item_id.push_back(c);
    }
    std::string prefix;
    // Starts at 1 to skip the empty segment before the leading slash; what stands between it and
    // the media segment is the server's base path.
    for (std::size_t i = 1; i < media; ++i) {
        prefix += i > 1 ? "/" : "";
        prefix += segments[i];
    }
    out.server_url = url.scheme + "://" + url.host + (url.port ? ":" + std::to_string(*url.port) : "")
        + (prefix.empty() ? "" : "/" + prefix);
    // The first of a repeated name wins. Flags rather than the values record it, so an empty or
    // unreadable first value is not replaced by a later one.
    bool have_key = false, have_source = false, have_start = false;
    for (auto& [name, value] : query_pairs(url.query.value_or(""))) {
        if (name == "api_key" && !have_key) {
            out.api_key = value;
            have_key = true;
        } else if (name == "mediaSourceId" && !have_source) {
            out.media_source_id = value;
            have_source = true;
        } else if (name == "startTimeTicks" && !have_start) {
            out.start_position_ticks = read_ticks(value);
            have_start = true;
        }
    }
    return out;
}

std::string jellyfin_auth_header(std::string_view token, std::string_view device)
{
    std::string name(device);
    // A double quote would end the quoted Device value early, so TV "den" is sent as TV 'den'.
    for (auto& c : name) {
        if (c == '"')
            c = '\'';
    }
    return fmt::format(R"(MediaBrowser Client="{}", Device="{}", Version="{}", Token="{}")", shell::APP_NAME, name,
        shell::APP_VERSION, token);
}

Json start_report_body(const JellyfinPlaybackSession& session)
{
    return Json { { "IsPaused", false }, { "ItemId", session.item_id }, { "MediaSourceId", optional_text(session.media_source_id) },
        { "PlayMethod", "DirectPlay" }, { "PlaySessionId", session.play_session_id },
        { "PlaybackStartTimeTicks", session.start_position_ticks }, { "PositionTicks", session.start_position_ticks },
        { "VolumeLevel", 100 } };
}

Json progress_report_body(
    const JellyfinPlaybackSession& session, std::uint64_t position_ticks, std::string_view event, bool paused)
{
    return Json { { "EventName", std::string(event) }, { "IsPaused", paused }, { "ItemId", session.item_id },
        { "MediaSourceId", optional_text(session.media_source_id) }, { "PlayMethod", "DirectPlay" },
        { "PlaySessionId", session.play_session_id }, { "PlaybackStartTimeTicks", session.start_position_ticks },
        { "PositionTicks", position_ticks } };
}

Json stopped_report_body(const JellyfinPlaybackSession& session, std::uint64_t position_ticks)
{
    return Json { { "Failed", false }, { "ItemId", session.item_id }, { "MediaSourceId", optional_text(session.media_source_id) },
        { "PlaySessionId", session.play_session_id }, { "PositionTicks", position_ticks } };
}

// One second is 10,000,000 ticks, so 1.5 gives 15,000,000; a fraction of a tick is dropped.
std::uint64_t seconds_to_ticks(double seconds)
{
    double ticks = seconds * 10'000'000.0;
    if (std::isnan(ticks) || ticks <= 0)
        return 0;
    // The literal is 2^64, the first double past the range. Casting it or anything larger would be
    // undefined, so large values and infinity become the maximum.
    if (ticks >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ticks);
}

// Copies the address and swaps each api_key value for the marker. In "?api_key=abc&x=1" the copy
// runs through the equals sign, abc is skipped up to the "&", and the scan goes on from there.
std::string mask_api_key(std::string_view url)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < url.size()) {
        auto found = url.find("api_key=", pos);
        if (found == std::string_view::npos) {
            out.append(url.substr(pos));
            break;
        }
        // Only a name right after "?" or "&" is a parameter of its own; in "my_api_key=" the match
        // is the tail of another name.
        bool at_pair = found > 0 && (url[found - 1] == '?' || url[found - 1] == '&');
        out.append(url.substr(pos, found + 8 - pos));
        pos = found + 8;
        if (!at_pair)
            continue;
        auto end = url.find_first_of("&#", pos);
        if (end == std::string_view::npos)
            end = url.size();
        if (end > pos)
            out.append(REDACTED);
        pos = end;
    }
    // And any user info, password or token the address carries besides.
    return redact_url(out);
}

void confirm_playback(shell::AppHandle& app, JellyfinEmbedState& state, const std::string& url)
{
    auto now = state.clocks.monotonic();
    {
        std::lock_guard lock(state.confirmed_mutex);
        state.playback_confirmed_at = now;
    }
    jellyfin_log(state, app.paths().logs, "INFO", fmt::format("Playback confirmed for URL: {}", mask_api_key(url)));
    focus_main_window(app);
    auto generation = raise_generation(state);

    if (auto parsed = parse_play_url(url)) {
        auto wall = state.clocks.wall();
        auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
        JellyfinPlaybackSession session;
        session.server_url = parsed->server_url;
        session.api_key = parsed->api_key;
        session.item_id = parsed->item_id;
        session.media_source_id = parsed->media_source_id;
        session.start_position_ticks = parsed->start_position_ticks;
        session.play_session_id = fmt::format("kemra-{}", millis > 0 ? millis : 0);
        session.last_progress_at = now;
        // Until a status gives a position, a stop reports the start position.
        session.last_position_ticks = parsed->start_position_ticks;
        std::optional<JellyfinPlaybackSession> previous;
        {
            std::lock_guard lock(state.session_mutex);
            // Taken out in one step, so no status callback can also report a stop for it. The lock
            // is released before reporting, which takes the queue's own lock, and the old stop is
            // queued ahead of the new start.
            previous = std::exchange(state.playback_session, std::nullopt);
        }
        if (previous && !previous->stopped)
            report_playback_stopped(app, state, *previous, previous->last_position_ticks);
        {
            std::lock_guard lock(state.session_mutex);
            state.playback_session = session;
        }
        report_playback_start(app, state, session);
        logger()->info("[Jellyfin] Reporting playback for item {}", session.item_id);
    } else {
        logger()->warn("[Jellyfin] Could not parse play URL — skipping server progress reporting");
    }

    fit_player(app);
    app.runtime().spawn([&app, &state, generation] { reapply_player_geometry(app, state, generation); });
}

// Decides under the session lock what to send, copies it, and sends after unlocking. Playback
// counts as ended only if all three flags agree; the page notice comes last and has a condition of
// its own.
void on_jellyfin_mpv_status(shell::AppHandle& app, JellyfinEmbedState& state, const Json& payload)
{
    // Missing or non-boolean flags fall back, and the defaults describe a running player, so a
    // partial status is never taken for an end.
    auto flag = [&](const char* key, bool fallback) {
        auto found = payload.is_object() ? payload.find(key) : payload.end();
        return payload.is_object() && found != payload.end() && found->is_boolean() ? found->get<bool>() : fallback;
    };
    bool core_idle = flag("coreIdle", false);
    bool playing = flag("playing", true);
    bool eof = flag("eofReached", false);
    std::uint64_t ticks = 0;
    if (payload.is_object()) {
        if (auto position = payload.find("position"); position != payload.end() && position->is_number())
            ticks = seconds_to_ticks(position->get<double>());
    }
    bool ended = eof && core_idle && !playing;

    std::optional<JellyfinPlaybackSession> stop_copy;
    std::optional<std::pair<JellyfinPlaybackSession, std::string>> progress;
    {
        std::lock_guard lock(state.session_mutex);
        if (auto& session = state.playback_session) {
            // 0 means no usable position: the last known one is sent instead, so after a status at
            // 600 s (6,000,000,000 ticks), one without a position still reports that value.
            if (ticks != 0)
                session->last_position_ticks = ticks;
            else
                ticks = session->last_position_ticks;
            // A stopped session stays until the next status, which drops it without a report.
            if (session->stopped) {
                state.playback_session.reset();
            } else if (ended) {
                session->stopped = true;
                stop_copy = *session;
            } else {
                auto now = state.clocks.monotonic();
                auto elapsed = now > session->last_progress_at ? now - session->last_progress_at
                                                               : std::chrono::steady_clock::duration::zero();
                const char* event = nullptr;
                // A change of playing state is reported at once, steady play only when
                // PROGRESS_INTERVAL has passed since the last event of any kind, and a steady
                // pause not at all.
                if (!session->last_playing && playing)
                    event = "unpause";
                else if (session->last_playing && !playing)
                    event = "pause";
                else if (session->last_playing && playing && elapsed >= PROGRESS_INTERVAL)
                    event = "timeupdate";
                if (event) {
                    session->last_progress_at = now;
                    session->last_playing = playing;
                    progress.emplace(*session, event);
                }
            }
        }
    }
    if (stop_copy)
        report_playback_stopped(app, state, *stop_copy, ticks);
    if (progress)
        report_playback_progress(app, state, progress->first, ticks, progress->second, progress->second == "pause");

    if (!ended)
        return;
    {
        std::lock_guard lock(state.confirmed_mutex);
        auto& confirmed = state.playback_confirmed_at;
        // The page is told of an end once per confirmation and no sooner than END_GRACE after it.
        // An early end leaves the confirmation set, so a later status can still raise the notice.
        if (!confirmed || state.clocks.monotonic() - *confirmed < END_GRACE)
            return;
        confirmed.reset();
    }
    (void)app.emit(PLAYBACK_STATE_EVENT, Json { { "playing", false } });
    evaluate_in_embed(app, ENDED_CALL);
}

// Must not be called from a report job: it blocks until the stop has been through the queue, and
// the drain would then wait for itself. Clearing the confirmation first keeps a later status from
// sending its own end notice for the same playback.
void notify_playback_ended(shell::AppHandle& app, JellyfinEmbedState& state, std::optional<std::uint64_t> position_ticks,
    const std::optional<std::string>& target_item_id)
{
    raise_generation(state);
    {
        std::lock_guard lock(state.confirmed_mutex);
        state.playback_confirmed_at.reset();
    }
    std::optional<JellyfinPlaybackSession> stop_copy;
    {
        std::lock_guard lock(state.session_mutex);
        if (auto& session = state.playback_session) {
            if (position_ticks && *position_ticks != 0)
                session->last_position_ticks = *position_ticks;
            // Already stopped means the stop was queued before, so there is neither a report nor a
            // wait.
            if (!session->stopped) {
                session->stopped = true;
                stop_copy = *session;
            }
        }
    }
    if (stop_copy) {
        // Waited for: the page goes on only once the server has the position.
        auto request = report_request(stop_copy->server_url, "/Sessions/Playing/Stopped", stop_copy->api_key,
            stopped_report_body(*stop_copy, stop_copy->last_position_ticks));
        // Shared, because std::function needs a copyable callable and a promise can only be moved;
        // the job's copy also keeps it alive.
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        state.reports.push(spawner(app), [request = std::move(request), done](net::HttpClient* client) {
            if (client)
                (void)client->perform(request);
            // Reached with a null client or a failed request as well, or the wait below would
            // never end.
            done->set_value();
        });
        finished.wait();
    }

    if (app.web_view(shell::JELLYFIN_EMBED_LABEL)) {
        auto target = target_item_id ? std::string(trim_unicode_space(*target_item_id)) : std::string();
        // The dump escapes non-ASCII characters and replaces invalid UTF-8, for which the default
        // handler would throw.
        if (!target.empty()) {
            // A JSON string literal: no quote or backslash in the id can end it early.
            evaluate_in_embed(app, fmt::format("window.__kemraOnPlaybackEnded && window.__kemraOnPlaybackEnded({});",
                                       Json(target).dump(-1, ' ', true, Json::error_handler_t::replace)));
        } else {
            evaluate_in_embed(app, ENDED_CALL);
        }
    }
    jellyfin_log(state, app.paths().logs, "INFO",
        fmt::format("Playback ended notification processed: ticks={}, target_item_id={}", option_text(position_ticks),
            option_text(target_item_id)));
}

}

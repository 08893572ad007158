/*
 * Carries messages from the embedded page to the shell through the document title, with scripts
 * evaluated in the page as the way back. A play signal empties the chunk buffer and starts the
 * first script; each accepted chunk but the last is stored and asks for the next one. The last
 * chunk joins the buffer, which is then decoded, parsed and emitted as a play event. Link requests
 * and diagnostics fit in one title and skip that exchange. The buffer in JellyfinEmbedState is
 * used under chunks_mutex.
 */
#include "jellyfin_web/title_bridge.h"

#include "core/base64.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "core/redact.h"
#include "jellyfin_web/jellyfin_embed_state.h"
#include "jellyfin_web/jellyfin_log.h"
#include "jellyfin_web/play_payload.h"
#include "jellyfin_web/shell_access.h"
#include "jellyfin_web/text_helpers.h"
#include "jellyfin_web/web_url.h"
#include "platform/opener.h"
#include "shell/app_handle.h"
#include "shell/child_web_view.h"

#include <fmt/format.h>

#include <array>
#include <charconv>

namespace kemra::jellyfin_web {

// Takes the payload from the window variable, else from localStorage, and removes the stored copy
// so that a later run does not find it there. The bytes go through apply in slices of 32768
// because engines limit the number of call arguments. A base64 text of 2000 characters gives
// chunks of 900, 900 and 200, and the first title starts with "kemra-jf:chunk:0/3:". Doubled
// braces are fmt escapes.
const std::string FIRST_CHUNK_SCRIPT = fmt::format(R"((function () {{
  var p = window.__kemraPendingPayload;
  if (!p) {{ try {{ p = window.localStorage.getItem('kemra_jf_pending'); }} catch (e) {{ p = null; }} }}
  if (!p) return;
  try {{ window.localStorage.removeItem('kemra_jf_pending'); }} catch (e) {{}}
  window.__kemraPendingPayload = p;
  var bytes = new TextEncoder().encode(p), bin = '';
  for (var i = 0; i < bytes.length; i += 32768) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
  var text = btoa(bin), chunks = [];
  for (var j = 0; j < text.length; j += {0}) chunks.push(text.slice(j, j + {0}));
  window.__kemraChunks = chunks;
  window.__kemraChunkIndex = 0;
  document.title = 'kemra-jf:chunk:0/' + chunks.length + ':' + chunks[0];
}})();)", CHUNK_CHARACTERS);

// The page keeps the position itself, so the script needs no argument. After the last chunk it
// returns without touching the title.
const std::string NEXT_CHUNK_SCRIPT = R"((function () {
  var c = window.__kemraChunks || [];
  var n = (window.__kemraChunkIndex || 0) + 1;
  if (n >= c.length) return;
  window.__kemraChunkIndex = n;
  document.title = 'kemra-jf:chunk:' + n + '/' + c.length + ':' + c[n];
})();)";

namespace {

// The length of the play, open and diag markers; the chunk marker has 15 characters. A longer
// value would drop bare play signals.
constexpr std::size_t SHORTEST_MARKER = 14;
constexpr const char* PLAY_EVENT = "jellyfin:play";
constexpr const char* DIAGNOSTIC_EVENT = "jellyfin:bridge-diagnostic";
constexpr std::array<std::string_view, 4> LINK_DOMAINS { "imdb.com", "thetvdb.com", "themoviedb.org", "trakt.tv" };

// An optional "+", then one or more digits, within 64 bits.
std::optional<std::uint64_t> read_unsigned(std::string_view text)
{
    // std::from_chars does not accept a plus sign, so it is taken off first.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "12a"; a number beyond 64 bits arrives as an
    // error code.
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

void payload_failed(shell::AppHandle& app, JellyfinEmbedState& state, std::string_view message)
{
    logger()->error("[Jellyfin] Failed to parse play payload: {}", message);
    jellyfin_log(state, app.paths().logs, "ERROR", fmt::format("Failed to parse play payload: {}", message));
}

// Decoding waits for the joined text, and a failure at either step is logged and ends the transfer
// without an event. The play event goes out before the diagnostics that came with it.
void forward_payload(shell::AppHandle& app, JellyfinEmbedState& state, const std::string& encoded)
{
    auto text = base64_decode(encoded);
    if (!text) {
        payload_failed(app, state, fmt::format("the joined chunks are not base64: {}", text.error().message));
        return;
    }
    auto payload = PlayPayload::read(text.value());
    if (!payload) {
        payload_failed(app, state, payload.error().message);
        return;
    }
    const auto& play = payload.value();
    (void)app.emit(PLAY_EVENT, play.to_play_event());
    if (play.diags) {
        for (const auto& entry : *play.diags)
            (void)app.emit(DIAGNOSTIC_EVENT, entry);
    }
    logger()->info("[Jellyfin] Play request forwarded to frontend");
    jellyfin_log(state, app.paths().logs, "INFO",
        fmt::format("Play request forwarded to frontend: item_id={}, title={}", option_text(play.item_id),
            option_text(play.title)));
}

void on_play_signal(shell::AppHandle& app, JellyfinEmbedState& state, shell::ChildWebView& view)
{
    jellyfin_log(state, app.paths().logs, "INFO", "Play signal detected; requesting payload chunks");
    {
        // Pieces of an earlier transfer must be gone before the page sends new ones. The lock ends
        // with this block, ahead of the script call.
        std::lock_guard lock(state.chunks_mutex);
        state.pending_chunks.clear();
    }
    (void)view.evaluate(FIRST_CHUNK_SCRIPT);
}

void on_chunk(shell::AppHandle& app, JellyfinEmbedState& state, shell::ChildWebView& view, std::string_view rest)
{
    auto chunk = parse_chunk_title(rest);
    // Also refuses a count of 0, since no index is below it, and keeps the resize below to at most
    // 4096 entries. For a count of 3 the valid indexes are 0 to 2.
    if (chunk.count > MAX_CHUNK_COUNT || chunk.index >= chunk.count) {
        payload_failed(app, state, fmt::format("chunk {} of {} is out of bounds", chunk.index, chunk.count));
        return;
    }
    std::string joined;
    {
        std::lock_guard lock(state.chunks_mutex);
        auto& chunks = state.pending_chunks;
        // Chunk 0 starts a transfer afresh, even when no play signal came before it.
        if (chunk.index == 0)
            chunks.clear();
        if (chunks.size() <= chunk.index)
            chunks.resize(chunk.index + 1);
        // chunk.data is a view into the title text, so the piece is copied to outlive this call.
        chunks[chunk.index] = std::string(chunk.data);
        if (chunk.index + 1 < chunk.count) {
            (void)view.evaluate(NEXT_CHUNK_SCRIPT);
            return;
        }
        std::size_t size = 0;
        for (const auto& piece : chunks)
            size += piece.size();
        joined.reserve(size);
        for (const auto& piece : chunks)
            joined += piece;
    }
    forward_payload(app, state, joined);
}

void on_link_request(shell::AppHandle& app, JellyfinEmbedState& state, std::string_view rest)
{
    auto colon = rest.find(':');
    if (colon == std::string_view::npos)
        return;
    std::string url(rest.substr(colon + 1));
    if (!is_allowed_external_link(url)) {
        logger()->warn("[Jellyfin] Rejected external link with unsupported URL");
        jellyfin_log(state, app.paths().logs, "WARN",
            fmt::format("Rejected external link with unsupported URL: {}", redact_url(url)));
        return;
    }
    jellyfin_log(state, app.paths().logs, "INFO", fmt::format("Opening external link: {}", redact_url(url)));
    // The task may run after this function has returned, so it holds its own copy of the URL.
    app.runtime().spawn([&app, url] {
        if (auto opener = app.state<platform::Opener>())
            (void)opener->open(url);
    });
}

void on_diagnostic(shell::AppHandle& app, std::string_view rest)
{
    // A text that is not JSON is dropped without a log line.
    auto value = parse_json(rest);
    if (value)
        (void)app.emit(DIAGNOSTIC_EVENT, value.value());
}

}

// Reads "2/5:QUJD" as index 2, count 5 and data "QUJD". It does not fail: an unreadable index
// becomes 0 and a missing or unreadable count becomes 1, so the caller has to check the bounds.
// The data points into the given text and is valid as long as that text is.
ChunkTitle parse_chunk_title(std::string_view rest)
{
    ChunkTitle chunk;
    auto colon = rest.find(':');
    auto header = rest.substr(0, colon);
    chunk.data = colon == std::string_view::npos ? std::string_view {} : rest.substr(colon + 1);
    auto slash = header.find('/');
    chunk.index = read_unsigned(header.substr(0, slash)).value_or(0);
    if (slash != std::string_view::npos) {
        auto count = header.substr(slash + 1);
        chunk.count = read_unsigned(count.substr(0, count.find('/'))).value_or(1);
    }
    return chunk;
}

bool is_allowed_external_link(std::string_view text)
{
    auto url = parse_web_url(text);
    if (!url || url.value().scheme != "https" || !url.value().has_host || url.value().host.empty())
        return false;
    std::string_view host = url.value().host;
    while (host.starts_with("www."))
        host.remove_prefix(4);
    std::string folded(host);
    for (auto& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    for (auto domain : LINK_DOMAINS) {
        if (folded == domain)
            return true;
        // The character before the domain must be a dot. For "m.imdb.com" that is position 10 - 8
        // - 1 = 1, a dot, so it passes; "notimdb.com" has a "t" at position 2 and is refused.
        if (folded.size() > domain.size() && std::string_view(folded).ends_with(domain)
            && folded[folded.size() - domain.size() - 1] == '.')
            return true;
    }
    return false;
}

// None of the markers is a prefix of another, so the order of the tests does not matter. Ordinary
// page titles match none and are ignored.
void on_jellyfin_title_changed(
    shell::AppHandle& app, JellyfinEmbedState& state, shell::ChildWebView& view, const std::string& title)
{
    std::string_view text = title;
    if (text.size() < SHORTEST_MARKER)
        return;
    if (text.starts_with(DIAG_MARKER))
        on_diagnostic(app, text.substr(DIAG_MARKER.size()));
    else if (text.starts_with(OPEN_MARKER))
        on_link_request(app, state, text.substr(OPEN_MARKER.size()));
    else if (text.starts_with(CHUNK_MARKER))
        on_chunk(app, state, view, text.substr(CHUNK_MARKER.size()));
    else if (text.starts_with(PLAY_MARKER))
        on_play_signal(app, state, view);
}

}

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kemra::shell {
class AppHandle;
class ChildWebView;
}

namespace kemra::jellyfin_web {

struct JellyfinEmbedState;

inline constexpr std::string_view PLAY_MARKER = "kemra-jf:play:";
inline constexpr std::string_view CHUNK_MARKER = "kemra-jf:chunk:";
inline constexpr std::string_view OPEN_MARKER = "kemra-jf:open:";
inline constexpr std::string_view DIAG_MARKER = "kemra-jf:diag:";
// Characters of the encoded payload per title. WebKitGTK cuts document titles
// a little short of 1,000 characters (926 arrive whole, 1,006 do not), so a
// chunk with its marker and numbers stays below that.
inline constexpr std::size_t CHUNK_CHARACTERS = 900;
// No payload needs more chunks; a larger count or an index past it is refused.
inline constexpr std::uint64_t MAX_CHUNK_COUNT = 4096;

// The scripts the bridge evaluates in the embedded page. The first one cuts
// the pending payload's UTF-8, base64-encoded, into chunks: the engine
// collapses white-space runs of titles, which base64 has none of.
extern const std::string FIRST_CHUNK_SCRIPT;
extern const std::string NEXT_CHUNK_SCRIPT;

// A chunk title's numbers and data (the text after the chunk marker).
struct ChunkTitle {
    std::uint64_t index { 0 };
    std::uint64_t count { 1 };
    std::string_view data;
};
ChunkTitle parse_chunk_title(std::string_view rest);

// Links the embedded page may open in the user's browser: https to IMDb,
// TheTVDB, TMDB or Trakt, or a subdomain of one.
bool is_allowed_external_link(std::string_view url);

// The document-title handler of the embedded view; main thread.
void on_jellyfin_title_changed(
    shell::AppHandle& app, JellyfinEmbedState& state, shell::ChildWebView& view, const std::string& title);

}

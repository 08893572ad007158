#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::jellyfin_web {

struct JellyfinEmbedState;

inline constexpr const char* JELLYFIN_LOG_FILE = "jellyfin.log";
inline constexpr const char* JELLYFIN_LOG_BACKUP = "jellyfin.log.bak";
// Past this size the next append first renames the file to the backup.
inline constexpr std::uintmax_t JELLYFIN_LOG_LIMIT_BYTES = 10'485'760;
// What one batch of the page's console lines may add, and one line of it.
inline constexpr std::size_t PAGE_LOG_BATCH_BYTES = 1024 * 1024;
inline constexpr std::size_t PAGE_LOG_LINE_BYTES = 64 * 1024;

// Appends a ready-made text to jellyfin.log in `folder`, rotating first when
// the file has grown past the limit; only while debug logging is on. Never fails.
void rotate_jellyfin_log(const JellyfinEmbedState& state, const std::filesystem::path& folder, std::string_view text);

// "[time] [BRIDGE] [LEVEL] message", while debug logging is on.
void jellyfin_log(
    const JellyfinEmbedState& state, const std::filesystem::path& folder, std::string_view level, std::string_view message);

// The page's console lines as one append: each line masked of tokens and
// passwords and cut to the line limit, the batch cut to the batch limit.
std::string page_log_batch(const std::vector<std::string>& lines);

}

#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

namespace kemra::logo_cache {

// The disk cache of channel logos: the logo files under `folder` and their
// metadata database. One holder at a time: a logo command keeps `lock` for its
// whole operation.
struct LogoCacheState {
    std::filesystem::path folder;
    std::filesystem::path database_file;
    std::mutex lock;
};

inline constexpr const char* LOGO_CACHE_FOLDER = "logo_cache";
inline constexpr const char* LOGO_CACHE_DATABASE = "logo_cache.db";

// The cache state for logos kept in `folder`. Touches no file.
std::shared_ptr<LogoCacheState> logo_cache_state_new(const std::filesystem::path& folder);

}

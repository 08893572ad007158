/*
 * Names, reads and removes the files of the cache folder and tells the database's files from the
 * logos; existence checks and removals turn file system errors into plain answers instead of
 * exceptions.
 */
#include "logo_cache/logo_files.h"

#include "core/read_file.h"

#include <fmt/format.h>

#include <array>
#include <iterator>
#include <system_error>

namespace kemra::logo_cache {

std::filesystem::path logo_file_path(const LogoCacheState& state, std::string_view hash, std::string_view extension)
{
    return state.cache_dir / fmt::format("{}.{}", hash, extension);
}

std::optional<std::string> read_logo_file(const std::filesystem::path& path)
{
    return read_file_bytes(path);
}

bool path_exists(const std::filesystem::path& path)
{
    std::error_code error;
    // On an error this overload returns false instead of throwing.
    return std::filesystem::exists(path, error);
}

void remove_logo_file(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

bool is_database_file(const LogoCacheState& state, const std::filesystem::path& entry)
{
    const std::string database = state.db_path.filename().string();
    const std::string name = entry.filename().string();
    static constexpr std::array<std::string_view, 4> suffixes { "", "-wal", "-shm", "-journal" };
    for (auto suffix : suffixes) {
        // Whole names are compared, so "logo_cache.db-wal" matches but "logo_cache.db.png" does
        // not.
        if (name == database + std::string(suffix))
            return true;
    }
    return false;
}

}

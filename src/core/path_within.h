#pragma once

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace kemra {

// "a/b" lies within "a", and so does "a" itself. Both paths must already be
// resolved (links and ".." gone); this compares their elements only.
inline bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    auto [folder_end, path_it] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    // A trailing separator leaves an empty last element on the folder.
    return folder_end == folder.end() || (std::next(folder_end) == folder.end() && folder_end->empty());
}

}

#pragma once

#include "core/path_within.h"
#include "core/result.h"

#include <filesystem>
#include <mutex>
#include <vector>

namespace kemra::services {

// Where the page may reach files: the application's folders, and the files and
// folders the user chose in a dialog during this run. Every path is resolved
// first (symbolic links of the part that exists, then "." and ".."), so neither
// a link nor ".." leads out of scope.
class FsScope {
public:
    explicit FsScope(std::vector<std::filesystem::path> app_folders);

    // A folder the user chose covers everything inside it; a file only itself.
    void allow_chosen(const std::filesystem::path& path, bool is_folder);

    // The resolved path when it lies in scope.
    Result<std::filesystem::path> check(const std::filesystem::path& path) const;
    // Like check(), but a last element that is a symbolic link stays the link
    // itself, as removing it must remove the link and not what it points to.
    Result<std::filesystem::path> check_entry(const std::filesystem::path& path) const;
    // Only the application's own folders (and what lies in them).
    Result<std::filesystem::path> check_app_folders(const std::filesystem::path& path) const;
    // One of the scope's top folders, which the page may not remove.
    bool is_top_folder(const std::filesystem::path& resolved) const;

private:
    Result<std::filesystem::path> check_resolved(
        const std::filesystem::path& resolved, const std::filesystem::path& asked) const;

    std::vector<std::filesystem::path> m_app_folders;
    mutable std::mutex m_mutex;
    std::vector<std::filesystem::path> m_chosen_folders;
    std::vector<std::filesystem::path> m_chosen_files;
};

Result<std::filesystem::path> resolve_path(const std::filesystem::path& path);

}

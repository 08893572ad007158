#pragma once

#include "core/path_within.h"
#include "core/result.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace kemra::services {

class KeptFolders;

// Where the page may reach files: the application's folders, the files the
// user chose in a dialog during this run, and the folders the user chose in
// one (kept for later runs too, when the scope has a list to keep them in).
// Every path is resolved first (symbolic links of the part that exists, then
// "." and ".."), so neither a link nor ".." leads out of scope.
class FsScope {
public:
    // The usable folders of `kept` join the scope at once.
    explicit FsScope(std::vector<std::filesystem::path> app_folders, std::shared_ptr<KeptFolders> kept = nullptr);

    // A folder the user chose covers everything inside it, and is kept; a
    // file covers only itself, in this run.
    void allow_chosen(const std::filesystem::path& path, bool is_folder);
    // Takes a chosen folder out of the scope and out of the kept list: false
    // when it was in neither. The application's own folders always stay.
    Result<bool> forget_folder(const std::filesystem::path& path);

    // The resolved path when it lies in scope.
    Result<std::filesystem::path> check(const std::filesystem::path& path) const;
    // Like check(), but a last element that is a symbolic link stays the link
    // itself, as removing it must remove the link and not what it points to.
    Result<std::filesystem::path> check_entry(const std::filesystem::path& path) const;
    // Only the application's own folders (and what lies in them).
    Result<std::filesystem::path> check_app_folders(const std::filesystem::path& path) const;
    // The application's folders and the folders the user chose (kept ones
    // included), with what lies in them; never a file chosen on its own.
    Result<std::filesystem::path> check_folders(const std::filesystem::path& path) const;
    // One of the scope's top folders, which the page may not remove.
    bool is_top_folder(const std::filesystem::path& resolved) const;

private:
    Result<std::filesystem::path> check_resolved(
        const std::filesystem::path& resolved, const std::filesystem::path& asked) const;

    std::vector<std::filesystem::path> m_app_folders;
    std::shared_ptr<KeptFolders> m_kept;
    mutable std::mutex m_mutex;
    std::vector<std::filesystem::path> m_chosen_folders;
    std::vector<std::filesystem::path> m_chosen_files;
};

Result<std::filesystem::path> resolve_path(const std::filesystem::path& path);

}

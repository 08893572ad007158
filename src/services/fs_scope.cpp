/*
 * Decides which paths the page's file commands may touch. A path is made absolute and free of
 * links, then compared with the application's folders, the folders the user chose and the single
 * files the user chose. Callers should go on with the returned path, since that is the one that
 * was checked. The application's folders stay fixed after construction and are read without the
 * mutex, which guards the two chosen lists.
 */
#include "services/fs_scope.h"

#include "core/nul_byte.h"
#include "services/kept_folders.h"

#include <algorithm>

namespace kemra::services {

Result<std::filesystem::path> resolve_path(const std::filesystem::path& path)
{
    KEMRA_TRY(refuse_nul_byte(path.native(), "path"));
    if (!path.is_absolute())
        return Error::format("fs: path `{}` is not absolute", path.string());
    std::error_code error;
    // Allows a missing tail, so a file about to be created can be checked. If /a/link points to
    // /b, then /a/link/new.txt becomes /b/new.txt.
    auto resolved = std::filesystem::weakly_canonical(path, error);
    if (error)
        return Error::format("fs: cannot resolve `{}`: {}", path.string(), error.message());
    return resolved;
}

FsScope::FsScope(std::vector<std::filesystem::path> app_folders, std::shared_ptr<KeptFolders> kept)
    : m_app_folders(std::move(app_folders))
    , m_kept(std::move(kept))
{
    if (m_kept)
        m_chosen_folders = m_kept->usable();
}

void FsScope::allow_chosen(const std::filesystem::path& path, bool is_folder)
{
    // A path that cannot be resolved is dropped without a word, and later checks then refuse it.
    auto resolved = resolve_path(path);
    if (!resolved)
        return;
    std::lock_guard lock(m_mutex);
    if (!is_folder) {
        m_chosen_files.push_back(resolved.release_value());
        return;
    }
    // One entry per folder in memory, but the kept list is told each time.
    if (std::find(m_chosen_folders.begin(), m_chosen_folders.end(), resolved.value()) == m_chosen_folders.end())
        m_chosen_folders.push_back(resolved.value());
    if (m_kept)
        m_kept->add(resolved.value());
}

Result<bool> FsScope::forget_folder(const std::filesystem::path& path)
{
    auto resolved = KEMRA_TRY(resolve_path(path));
    for (const auto& folder : m_app_folders) {
        auto root = resolve_path(folder);
        // Only an exact match is refused; a chosen folder that lies inside an application folder
        // can still be forgotten.
        if (root && root.value() == resolved)
            return Error::format("fs: `{}` is one of the application's folders and stays in scope", path.string());
    }
    std::lock_guard lock(m_mutex);
    bool dropped = std::erase(m_chosen_folders, resolved) > 0;
    if (m_kept)
        dropped = m_kept->remove(resolved) || dropped;
    return dropped;
}

Result<std::filesystem::path> FsScope::check_app_folders(const std::filesystem::path& path) const
{
    auto resolved = KEMRA_TRY(resolve_path(path));
    for (const auto& folder : m_app_folders) {
        // Resolved at each check, so a folder that appears or a link that changes later is taken
        // into account. A root that fails to resolve matches nothing.
        auto root = resolve_path(folder);
        if (root && is_within(resolved, root.value()))
            return resolved;
    }
    return Error::format("fs: path `{}` is outside the allowed folders", path.string());
}

Result<std::filesystem::path> FsScope::check_folders(const std::filesystem::path& path) const
{
    auto resolved = KEMRA_TRY(resolve_path(path));
    if (check_app_folders(resolved))
        return resolved;
    std::lock_guard lock(m_mutex);
    for (const auto& folder : m_chosen_folders) {
        if (is_within(resolved, folder))
            return resolved;
    }
    return Error::format("fs: path `{}` is outside the allowed folders", path.string());
}

Result<std::filesystem::path> FsScope::check(const std::filesystem::path& path) const
{
    return check_resolved(KEMRA_TRY(resolve_path(path)), path);
}

Result<std::filesystem::path> FsScope::check_entry(const std::filesystem::path& path) const
{
    KEMRA_TRY(refuse_nul_byte(path.native(), "path"));
    if (!path.is_absolute())
        return Error::format("fs: path `{}` is not absolute", path.string());
    auto normal = path.lexically_normal();
    // A trailing slash leaves an empty last element: /a/link/ is cut to /a/link, so the link's own
    // name is kept below.
    if (!normal.has_filename())
        normal = normal.parent_path();
    if (normal == normal.root_path())
        return Error::format("fs: path `{}` is outside the allowed folders", path.string());
    auto parent = KEMRA_TRY(resolve_path(normal.parent_path()));
    // Only the parent has its links followed; the last name is put back untouched.
    return check_resolved(parent / normal.filename(), path);
}

Result<std::filesystem::path> FsScope::check_resolved(
    const std::filesystem::path& resolved, const std::filesystem::path& asked) const
{
    // Comes before the folder tests, which would accept the list if it lay in one of those
    // folders.
    if (m_kept && resolved == m_kept->file())
        return Error::format("fs: `{}` is the application's own list of chosen folders", asked.string());
    for (const auto& folder : m_app_folders) {
        auto root = resolve_path(folder);
        if (root && is_within(resolved, root.value()))
            return resolved;
    }
    std::lock_guard lock(m_mutex);
    for (const auto& folder : m_chosen_folders) {
        if (is_within(resolved, folder))
            return resolved;
    }
    if (std::find(m_chosen_files.begin(), m_chosen_files.end(), resolved) != m_chosen_files.end())
        return resolved;
    return Error::format("fs: path `{}` is outside the allowed folders", asked.string());
}

bool FsScope::is_top_folder(const std::filesystem::path& resolved) const
{
    for (const auto& folder : m_app_folders) {
        auto root = resolve_path(folder);
        // Compares whole paths, so the argument must be resolved already; what lies below a top
        // folder gives false.
        if (root && root.value() == resolved)
            return true;
    }
    std::lock_guard lock(m_mutex);
    return std::find(m_chosen_folders.begin(), m_chosen_folders.end(), resolved) != m_chosen_folders.end();
}

}

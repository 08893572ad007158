/*
 * Works out where recordings are written and where existing ones may lie. Both lookups take the
 * storage_path setting from the database and the default folder from the caller. The write lookup
 * reports a failure, while the listing leaves out what it cannot resolve.
 */
#include "dvr/recorder/recordings_folder.h"

#include "dvr/cleanup/contained_file.h"
#include "dvr/settings.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace kemra::dvr {

Result<std::filesystem::path> default_recordings_folder()
{
    // GLib answers the XDG videos folder when user-dirs names one.
    if (const gchar* videos = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS); videos && *videos)
        return std::filesystem::path(videos) / RECORDINGS_FOLDER_NAME;
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; otherwise the result would be the relative path
    // "Videos/IPTV-Recordings".
    if (!home || !*home)
        return Error { "Failed to get home directory" };
    return std::filesystem::path(home) / "Videos" / RECORDINGS_FOLDER_NAME;
}

Result<std::filesystem::path> get_storage_dir(const DvrDatabase& database, const std::filesystem::path& default_folder)
{
    auto settings = KEMRA_TRY(get_settings(database));
    if (settings.storage_path.empty())
        return default_folder;
    std::filesystem::path folder(settings.storage_path);
    std::error_code error;
    // A folder that already exists is no error here, so repeated calls are fine.
    std::filesystem::create_directories(folder, error);
    if (error)
        return Error::format("Failed to create storage directory: {}", error.message());
    return folder;
}

std::vector<std::filesystem::path> recordings_folders(const DvrDatabase& database, const std::filesystem::path& default_folder)
{
    std::vector<std::filesystem::path> folders;
    auto add = [&folders](const std::filesystem::path& folder) {
        // Duplicates are compared after resolving, so "/a/../b" and "/b" give one entry.
        if (auto resolved = resolved_folder(folder); resolved && std::find(folders.begin(), folders.end(), *resolved) == folders.end())
            folders.push_back(*resolved);
    };
    // Unreadable settings cost only the configured folder; the default is still tried.
    if (auto settings = get_settings(database); settings && !settings.value().storage_path.empty())
        add(settings.value().storage_path);
    add(default_folder);
    return folders;
}

}

/*
 * Keeps the list of chosen folders in memory and mirrors it to a JSON file. The constructor reads
 * the file once; after that the list in memory leads, and each real change posts a full copy of it
 * to a worker that rewrites the file. Callers therefore do not wait for the disk, and a failed
 * write is logged while the change stays in force for this run.
 */
#include "services/kept_folders.h"

#include "core/json.h"
#include "core/log.h"
#include "core/read_file.h"
#include "platform/private_files.h"
#include "services/fs_scope.h"
#include "shell/store.h"

#include <algorithm>
#include <chrono>

namespace kemra::services {

namespace {

namespace fs = std::filesystem;

constexpr const char* FOLDERS_KEY = "folders";

std::shared_ptr<spdlog::logger> fs_logger()
{
    return log::logger("kemra::shell::fs");
}

// `weakly_canonical` also accepts a path whose last parts do not exist yet, as with a list never
// saved before. If it fails, the path is tidied by its text alone: /d/x/../f becomes /d/f.
fs::path resolved_or_as_given(const fs::path& path)
{
    std::error_code error;
    auto resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

std::vector<fs::path> read_kept_folders(const fs::path& file)
{
    auto logger = fs_logger();
    auto set_aside = shell::set_aside_unreadable_store(file, std::chrono::system_clock::now());
    if (!set_aside) {
        logger->warn("[fs] The kept folders are not read: {}", set_aside.error().message);
        return {};
    }
    if (set_aside.value()) {
        logger->warn("[fs] {}: kept as {}; no chosen folders are kept from earlier runs",
            set_aside.value()->reason.message, set_aside.value()->path.filename().string());
        return {};
    }
    // No file means nothing was kept yet, so the empty list is returned without a warning.
    auto text = read_file_bytes(file);
    if (!text)
        return {};
    auto content = shell::parse_store_text(*text, file);
    if (!content)
        return {};
    const Json& stored = content.value();
    auto list = stored.find(FOLDERS_KEY);
    if (list == stored.end())
        return {};
    if (!list->is_array()) {
        logger->warn("[fs] `{}` in {} is not a list; no chosen folders are kept from earlier runs", FOLDERS_KEY,
            file.string());
        return {};
    }
    std::vector<fs::path> folders;
    for (const auto& entry : *list) {
        // An entry that is no string becomes an empty path and is dropped by the check below. One
        // bad entry does not cost the others: of 42, "music" and an absolute path, the last is
        // kept.
        fs::path folder = entry.is_string() ? entry.get<std::string>() : std::string();
        if (folder.empty() || !folder.is_absolute() || folder.native().find('\0') != std::string::npos) {
            logger->warn("[fs] A kept folder entry that is no absolute path is dropped: {}", entry.dump());
            continue;
        }
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

Result<void> write_kept_folders(const fs::path& file, const std::vector<fs::path>& folders)
{
    Json list = Json::array();
    for (const auto& folder : folders)
        list.push_back(folder.string());
    // The folder has to exist before the file can be written in it; if creating it fails, no write
    // is tried.
    KEMRA_TRY(platform::create_private_folder(file.parent_path()));
    return shell::write_file_atomically(file, Json { { FOLDERS_KEY, std::move(list) } }.dump());
}

}

// Members are initialised in the order of their declaration, so `m_file` must stay declared before
// the two that are computed from it.
KeptFolders::KeptFolders(fs::path file)
    : m_file(std::move(file))
    , m_resolved_file(resolved_or_as_given(m_file))
    , m_folders(read_kept_folders(m_file))
{
}

// Works on a copy, so the disk checks run without the lock and a slow drive does not hold up `add`
// or `remove`. Erasing from the copy leaves the kept list as it was.
std::vector<fs::path> KeptFolders::usable() const
{
    std::vector<fs::path> folders;
    {
        std::lock_guard lock(m_mutex);
        folders = m_folders;
    }
    std::erase_if(folders, [](const fs::path& folder) {
        // A folder that resolves elsewhere now (a link put in its way) is not
        // the folder the user chose.
        auto resolved = resolve_path(folder);
        // With an error code `is_directory` does not throw; a folder that cannot be examined
        // counts as unusable.
        std::error_code error;
        bool usable = resolved && resolved.value() == folder && fs::is_directory(folder, error);
        if (!usable)
            fs_logger()->info("[fs] A kept folder is skipped in this run: `{}` is no folder now", folder.string());
        return !usable;
    });
    return folders;
}

// An unresolved path would be stored as given, but `usable` would then skip it, since it compares
// the folder with its resolved form. A folder already in the list causes no write.
void KeptFolders::add(const fs::path& folder)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_folders.begin(), m_folders.end(), folder) != m_folders.end())
        return;
    m_folders.push_back(folder);
    save_locked();
}

bool KeptFolders::remove(const fs::path& folder)
{
    std::lock_guard lock(m_mutex);
    if (std::erase(m_folders, folder) == 0)
        return false;
    save_locked();
    return true;
}

// The caller holds `m_mutex`. The task gets its own copies and so needs no lock; as each write
// holds the whole list, the last one leaves the file complete.
void KeptFolders::save_locked()
{
    // Posted under the lock, so the writes keep the order of the changes.
    m_writer.post([file = m_file, folders = m_folders] {
        if (auto written = write_kept_folders(file, folders); !written)
            fs_logger()->warn("[fs] The kept folders are not saved: {}", written.error().message);
    });
}

}

#pragma once

#include "core/json.h"
#include "core/result.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kemra::shell {

// One key-value store file: a JSON object kept in memory, shared by the page
// and native code, written to disk only by save().
class Store {
public:
    // Also removes the temporary files that saves of this file killed midway left.
    static Result<std::shared_ptr<Store>> open(std::filesystem::path path);

    const std::filesystem::path& path() const { return m_path; }

    std::optional<Json> get(const std::string& key) const;
    bool has(const std::string& key) const;
    void set(const std::string& key, Json value);
    bool remove(const std::string& key);
    void clear();
    std::vector<std::string> keys() const;
    Json entries() const;

    // Re-reads the file, dropping unsaved changes.
    Result<void> reload();
    // Writes atomically: a temporary file beside the target (mode 0600), fsync,
    // rename, then fsync of the folder. A crash leaves the old or the new file.
    Result<void> save() const;

private:
    explicit Store(std::filesystem::path path);

    std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    Json m_values = Json::object();
};

// The one in-process Store instance per file, resolved under the data folder.
class StoreRegistry {
public:
    explicit StoreRegistry(std::filesystem::path folder);

    // `name` is a file name or a relative path inside the data folder.
    Result<std::shared_ptr<Store>> open(const std::string& name);

private:
    Result<std::filesystem::path> resolve(const std::string& name) const;

    std::filesystem::path m_folder;
    std::mutex m_mutex;
    std::map<std::filesystem::path, std::shared_ptr<Store>> m_stores;
};

// How far write_file_atomically goes: Durable syncs the file and its folder, so
// even a power loss leaves the old or the new content; Replace only renames the
// finished file into place, so readers and a crash of the program never see
// half of it (for caches, where the sync would cost more than a lost file).
enum class WriteSync { Durable, Replace };

// Writes bytes to a file so that a crash leaves either the old or the new content.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600,
    WriteSync sync = WriteSync::Durable);

}

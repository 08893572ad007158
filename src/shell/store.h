#pragma once

#include "core/json.h"
#include "core/json_parse.h"
#include "core/result.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kemra::shell {

// How deep a stored value may nest: the file's own object around it adds one
// level, and the whole file must stay within what the loader reads back.
inline constexpr std::size_t MAX_STORED_VALUE_DEPTH = MAX_JSON_DEPTH - 1;

// What an unreadable store file is renamed to, next to it: this, then the date.
inline constexpr std::string_view UNREADABLE_SUFFIX = ".unreadable-";

// Refuses a value the file could not be read back with.
Result<void> check_storable(const std::string& key, const Json& value);

// The content of a store file as the loader takes it: a JSON object (empty
// text is an empty one), or the error saying why it cannot be loaded.
Result<Json> parse_store_text(std::string_view text, const std::filesystem::path& path);

// For a store file the program reads at start: when its content cannot be
// loaded, it is renamed to "<name>.unreadable-<local date and time>" beside it
// (2026-12-19T05-35-00), so this start and the later ones go on with defaults
// and the file is kept for the user. Answers where it went and why, or none
// when the file is missing or loads; fails when it cannot be read or renamed.
struct SetAsideStore {
    std::filesystem::path path;
    Error reason;
};
Result<std::optional<SetAsideStore>> set_aside_unreadable_store(
    const std::filesystem::path& path, std::chrono::system_clock::time_point now);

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

    // `name` is a file name or a relative path inside the data folder; its
    // folders and links are resolved, and the file must still lie inside.
    Result<std::shared_ptr<Store>> open(const std::string& name);

    // Remembers that the file of store `name` was set aside at start, as `file`
    // (a name in the same folder), for the page to be told.
    void note_set_aside(const std::string& name, std::string file);
    // What was set aside for store `name`, once: later calls answer none.
    std::optional<std::string> take_set_aside(const std::string& name);

private:
    Result<std::filesystem::path> resolve(const std::string& name) const;

    std::filesystem::path m_folder;
    std::mutex m_mutex;
    std::map<std::filesystem::path, std::shared_ptr<Store>> m_stores;
    std::map<std::filesystem::path, std::string> m_set_aside;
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

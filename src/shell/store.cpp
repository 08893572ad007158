/*
 * Keeps JSON key-value stores in memory, each backed by one file. StoreRegistry turns a name into
 * a path inside its folder and shares one Store per resolved path. A Store reads its file when
 * opened or reloaded, changes its values in memory and writes them back on save(), through a
 * temporary file renamed over the old one. A file that doesn't parse makes opening fail;
 * set_aside_unreadable_store() can rename it away so that the store starts empty. The values of a
 * store and the maps of the registry are each guarded by their own mutex.
 */
#include "shell/store.h"

#include "core/json_parse.h"
#include "core/nul_byte.h"
#include "core/path_within.h"

#include <fmt/chrono.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace kemra::shell {

namespace {

// What write_file_atomically adds to the target's name for its temporary file:
// this, then the six letters or digits mkostemp picks.
constexpr std::string_view TEMP_SUFFIX = ".tmp-";
constexpr std::size_t TEMP_RANDOM_LENGTH = 6;

// For `a.json` a match has 6 + 5 + 6 = 17 characters, such as `a.json.tmp-Xy12Zq`;
// `a.json.tmp-old` is too short and is kept. Checking the length first makes the cuts below stay
// within the name.
bool is_temp_name_of(std::string_view name, std::string_view target)
{
    if (name.size() != target.size() + TEMP_SUFFIX.size() + TEMP_RANDOM_LENGTH || !name.starts_with(target))
        return false;
    name.remove_prefix(target.size());
    if (!name.starts_with(TEMP_SUFFIX))
        return false;
    name.remove_prefix(TEMP_SUFFIX.size());
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c); });
}

// A save killed between creating its temporary file and the rename leaves that
// file behind. Before this process saves the store, any such file is stale.
void remove_stale_temp_files(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(path.parent_path(), error);
    // The folder may not exist yet, and then there is nothing to remove. Failures of this cleanup
    // don't stop the store from opening.
    if (error)
        return;
    auto target = path.filename().string();
    for (const auto& entry : entries) {
        // symlink_status() doesn't follow links, so a link with a matching name is left alone.
        std::error_code ignored;
        if (is_temp_name_of(entry.path().filename().string(), target)
            && entry.symlink_status(ignored).type() == std::filesystem::file_type::regular)
            std::filesystem::remove(entry.path(), ignored);
    }
}

// Reads errno, so on a failed write it has to run before close() and unlink(), which may change
// it.
Error system_error(std::string_view what, const std::filesystem::path& path)
{
    return Error::format("{} {}: {}", what, path.string(), std::strerror(errno));
}

// The file's bytes; none when there is no file.
Result<std::optional<std::string>> read_store_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::error_code ignored;
        // Only a file known to be missing counts as none. One that exists but can't be opened is
        // an error: treated as empty, it would be overwritten by the next save.
        if (!std::filesystem::exists(path, ignored) && !ignored)
            return std::optional<std::string>();
        return system_error("Failed to open store", path);
    }
    std::stringstream text;
    text << file.rdbuf();
    return std::optional<std::string>(std::move(text).str());
}

Result<Json> read_store_file(const std::filesystem::path& path)
{
    auto bytes = KEMRA_TRY(read_store_bytes(path));
    if (!bytes)
        return Json::object();
    return parse_store_text(*bytes, path);
}

// The time is local and exact to the second, with hyphens in place of colons. Two calls within one
// second give the same name, which the caller has to resolve.
std::string set_aside_name(const std::filesystem::path& path, std::chrono::system_clock::time_point now)
{
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local {};
    localtime_r(&seconds, &local);
    return fmt::format("{}{}{:%Y-%m-%dT%H-%M-%S}", path.filename().string(), UNREADABLE_SUFFIX, local);
}

}

Result<void> check_storable(const std::string& key, const Json& value)
{
    // A depth equal to the limit is still accepted.
    if (json_value_depth(value, MAX_STORED_VALUE_DEPTH) > MAX_STORED_VALUE_DEPTH)
        return Error::format(
            "Failed to set store key `{}`: the value is {}", key, too_deep_text(MAX_STORED_VALUE_DEPTH));
    return {};
}

// An empty text counts as an empty store. Valid JSON of another kind, such as `[1]`, is refused,
// because a store looks its values up by key.
Result<Json> parse_store_text(std::string_view text, const std::filesystem::path& path)
{
    if (text.empty())
        return Json::object();
    auto parsed = parse_json(text);
    if (!parsed)
        return Error::format("Failed to load store {}: {}", path.string(), parsed.error().message);
    if (!parsed.value().is_object())
        return Error::format("Failed to load store {}: not a JSON object", path.string());
    return parsed;
}

// Answers nothing if the file is missing or loads well, and otherwise the new path with the
// reason. A file whose bytes can't be read is an error and stays where it is, as its content is
// unknown.
Result<std::optional<SetAsideStore>> set_aside_unreadable_store(
    const std::filesystem::path& path, std::chrono::system_clock::time_point now)
{
    using Kept = std::optional<SetAsideStore>;
    auto bytes = KEMRA_TRY(read_store_bytes(path));
    if (!bytes)
        return Kept();
    auto loaded = parse_store_text(*bytes, path);
    if (loaded)
        return Kept();
    auto name = set_aside_name(path, now);
    auto target = path.parent_path() / name;
    // Never over an earlier one: that file is the user's too.
    auto taken = [](const std::filesystem::path& candidate) {
        // The link itself is looked at, so a link that leads nowhere also counts as taken.
        std::error_code ignored;
        return std::filesystem::symlink_status(candidate, ignored).type() != std::filesystem::file_type::not_found;
    };
    // rename() would silently replace an existing file. If the plain name is taken, `-2` is added
    // to it, then `-3`, and so on.
    for (int n = 2; taken(target); ++n)
        target = path.parent_path() / fmt::format("{}-{}", name, n);
    if (::rename(path.c_str(), target.c_str()) != 0)
        return Error::format("{}; failed to set it aside: {}", loaded.error().message, std::strerror(errno));
    return Kept(SetAsideStore { target, loaded.release_error() });
}

// On a failure up to and including the rename, the old file is untouched and the temporary one is
// removed. With Durable the data is also flushed to disk before the function returns.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode, WriteSync sync)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return Error::format("Failed to create folder {}: {}", path.parent_path().string(), error.message());

    // The temporary file lies in the target's own folder, because rename() can't move a file
    // across file systems.
    std::string temp_name = path.string() + std::string(TEMP_SUFFIX) + "XXXXXX";
    // mkostemp() creates the file for its owner only. The mode is then set before any byte is
    // written, and fchmod() isn't subject to the umask.
    int fd = ::mkostemp(temp_name.data(), O_CLOEXEC);
    std::filesystem::path temp(temp_name);
    if (fd < 0)
        return system_error("Failed to create", temp);
    ::fchmod(fd, static_cast<mode_t>(mode));
    std::size_t written = 0;
    // write() may take fewer bytes than asked: if 4 of 10 go out, the next round sends the other
    // 6. An interrupted call is simply repeated.
    while (written < bytes.size()) {
        auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            auto failure = system_error("Failed to write", temp);
            ::close(fd);
            ::unlink(temp.c_str());
            return failure;
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the new name pointing to incomplete data.
    if (sync == WriteSync::Durable && ::fsync(fd) != 0) {
        auto failure = system_error("Failed to sync", temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return failure;
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        auto failure = system_error("Failed to replace", path);
        ::unlink(temp.c_str());
        return failure;
    }
    if (sync == WriteSync::Replace)
        return {};
    // The rename is a change to the folder, so the folder is flushed too. Failures here aren't
    // reported, as the new file is already in place.
    int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

Store::Store(std::filesystem::path path)
    : m_path(std::move(path))
{
}

Result<std::shared_ptr<Store>> Store::open(std::filesystem::path path)
{
    // This must come before the store is handed out: run during a save, it would delete the file
    // being written.
    remove_stale_temp_files(path);
    std::shared_ptr<Store> store(new Store(std::move(path)));
    KEMRA_TRY(store->reload());
    return store;
}

std::optional<Json> Store::get(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    // A copy, made while the lock is held, so the caller can use it after other threads change the
    // store.
    return *it;
}

bool Store::has(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

void Store::set(const std::string& key, Json value)
{
    std::lock_guard lock(m_mutex);
    m_values[key] = std::move(value);
}

bool Store::remove(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    return m_values.erase(key) > 0;
}

void Store::clear()
{
    std::lock_guard lock(m_mutex);
    // An empty object rather than null, since erasing by key throws on a null value.
    m_values = Json::object();
}

std::vector<std::string> Store::keys() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& item : m_values.items())
        names.push_back(item.key());
    return names;
}

// Each entry is a pair: `{"a": 1, "b": 2}` gives `[["a", 1], ["b", 2]]`.
Json Store::entries() const
{
    std::lock_guard lock(m_mutex);
    Json list = Json::array();
    for (const auto& item : m_values.items())
        list.push_back(Json::array({ item.key(), item.value() }));
    return list;
}

// The file is read without the lock, and the values are replaced only if that succeeds, so a
// failed reload keeps the old ones.
Result<void> Store::reload()
{
    auto values = KEMRA_TRY(read_store_file(m_path));
    std::lock_guard lock(m_mutex);
    m_values = std::move(values);
    return {};
}

Result<void> Store::save() const
{
    std::string text;
    {
        // The lock covers only the making of the text, so other threads don't wait for the disk.
        std::lock_guard lock(m_mutex);
        text = m_values.dump(2, ' ', false, Json::error_handler_t::replace);
    }
    return write_file_atomically(m_path, text);
}

StoreRegistry::StoreRegistry(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

// Accepts subfolders but no name that leaves the data folder. Any `..` is refused, even in
// `a/../b.json`, which would stay inside.
Result<std::filesystem::path> StoreRegistry::resolve(const std::string& name) const
{
    KEMRA_TRY(refuse_nul_byte(name, "path"));
    auto outside = [&] {
        return Error::format("Invalid store path `{}`: expected a file name inside the data folder", name);
    };
    std::filesystem::path relative(name);
    if (name.empty() || relative.is_absolute())
        return outside();
    for (const auto& part : relative) {
        if (part == "..")
            return outside();
    }
    // A folder on the way may be a link that leads out: the path is resolved
    // first, and what it names must still lie in the (resolved) data folder.
    std::error_code error;
    auto folder = std::filesystem::weakly_canonical(m_folder, error);
    if (error)
        return Error::format("Invalid store path `{}`: {}", name, error.message());
    // The file needn't exist yet: weakly_canonical() resolves links in the part that does and
    // keeps the rest.
    auto resolved = std::filesystem::weakly_canonical(m_folder / relative, error);
    if (error)
        return Error::format("Invalid store path `{}`: {}", name, error.message());
    // A name such as `.` leads to the folder itself, which can't be a store.
    if (resolved == folder || !is_within(resolved, folder))
        return outside();
    return resolved;
}

Result<std::shared_ptr<Store>> StoreRegistry::open(const std::string& name)
{
    auto path = KEMRA_TRY(resolve(name));
    // Held while the file is read, so two threads asking for the same path can't end up with two
    // stores. The key is the resolved path, so `a.json` and `./a.json` share one. A failed open
    // isn't remembered, and the next call tries again.
    std::lock_guard lock(m_mutex);
    if (auto it = m_stores.find(path); it != m_stores.end())
        return it->second;
    auto store = KEMRA_TRY(Store::open(path));
    m_stores.emplace(path, store);
    return store;
}

// A name that doesn't resolve is ignored, and a later note for the same path replaces the earlier
// one.
void StoreRegistry::note_set_aside(const std::string& name, std::string file)
{
    auto path = resolve(name);
    if (!path)
        return;
    std::lock_guard lock(m_mutex);
    m_set_aside[path.value()] = std::move(file);
}

std::optional<std::string> StoreRegistry::take_set_aside(const std::string& name)
{
    auto path = resolve(name);
    if (!path)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    auto found = m_set_aside.find(path.value());
    if (found == m_set_aside.end())
        return std::nullopt;
    // Moved out first, because erase() destroys the entry.
    auto file = std::move(found->second);
    m_set_aside.erase(found);
    return file;
}

}

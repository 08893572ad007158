/*
 * Carries out the page's file commands: reading, writing, listing, creating and removing, all
 * limited to the file scope. A command passes through three steps: its path is resolved and
 * checked, a prepare function reads the remaining arguments and returns the work as a closure, and
 * a single worker thread runs that closure and answers. Errors in the first two steps are answered
 * at once and nothing is queued. Forgetting a folder is the exception, as it runs directly on the
 * main thread.
 */
#include "core/base64.h"
#include "platform/private_files.h"
#include "services/fs_scope.h"
#include "services/serial_worker.h"
#include "services/service_ops.h"
#include "services/service_set.h"
#include "shell/app_handle.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace kemra::services {

namespace {

namespace fs = std::filesystem;

// The page's folder names for its base directories.
constexpr std::string_view BASE_DIRECTORIES[] = { "AppData", "AppLocalData", "AppCache", "AppLog", "AppConfig" };

Error file_error(std::string_view what, const fs::path& path, const std::error_code& error)
{
    // Folders get a fixed wording of their own; other errors use the system's message.
    if (error == std::errc::is_a_directory)
        return Error::format("fs: failed to {} `{}`: is a folder", what, path.string());
    return Error::format("fs: failed to {} `{}`: {}", what, path.string(), error.message());
}

Error errno_error(std::string_view what, const fs::path& path)
{
    // Reads errno as the failed call left it, so nothing that might change it may run between the
    // failure and this call.
    return file_error(what, path, std::error_code(errno, std::generic_category()));
}

// KeepLastLink acts on a link itself, FollowLinks on what it points to.
enum class Resolve : std::uint8_t { FollowLinks, KeepLastLink };

// The path an operation names, resolved and checked against the scope.
Result<fs::path> target_path(shell::CommandContext& ctx, const FsScope& scope, Resolve resolve)
{
    fs::path path = KEMRA_TRY(ctx.args().required<std::string>("path"));
    auto base = KEMRA_TRY(ctx.args().optional<std::string>("baseDir"));
    if (base) {
        // Names outside the list stop here, because the directory looked up below is dereferenced
        // without a test.
        if (std::find(std::begin(BASE_DIRECTORIES), std::end(BASE_DIRECTORIES), *base) == std::end(BASE_DIRECTORIES))
            return Error::format("fs: unknown base directory `{}`", *base);
        // Joining an absolute path to a base would discard the base. A relative one may still
        // contain "..", which the scope check below resolves.
        if (path.is_absolute())
            return Error::format("fs: path `{}` must be relative to its base directory", path.string());
        path = *ctx.app().paths().directory(*base) / path;
    }
    return resolve == Resolve::KeepLastLink ? scope.check_entry(path) : scope.check(path);
}

Result<std::string> read_whole(const fs::path& path)
{
    // A folder opens as a stream here, and its first read fails by throwing.
    std::error_code ignored;
    // An error here counts as "not a folder", so a missing file goes on to the open and is
    // reported from there.
    if (fs::is_directory(path, ignored))
        return file_error("read", path, std::make_error_code(std::errc::is_a_directory));
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return errno_error("read", path);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set this bit; a read error does.
    if (file.bad())
        return errno_error("read", path);
    return content;
}

Result<void> write_whole(const fs::path& path, std::string_view content, bool append)
{
    // Without append, opening alone empties an existing file, so a write that fails later does not
    // leave the old content.
    std::ofstream file(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!file)
        return errno_error("write", path);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Pushes the buffered bytes out while the result can still be tested; a failure in the
    // destructor would go unnoticed.
    file.flush();
    if (!file)
        return errno_error("write", path);
    return {};
}

Result<Json> read_dir(const fs::path& path)
{
    std::error_code error;
    fs::directory_iterator entries(path, error);
    if (error)
        return file_error("read folder", path, error);
    Json list = Json::array();
    for (const auto& entry : entries) {
        // An entry whose type cannot be read stays in the list with the flag false. The first two
        // tests follow links and the third does not, so a link to a folder is both a directory and
        // a symlink.
        std::error_code ignored;
        list.push_back({
            { "name", entry.path().filename().string() },
            { "isDirectory", entry.is_directory(ignored) },
            { "isFile", entry.is_regular_file(ignored) },
            { "isSymlink", entry.is_symlink(ignored) },
        });
    }
    // The system gives entries in no fixed order. Names compare byte by byte, so "B" comes before
    // "a".
    std::sort(list.begin(), list.end(), [](const Json& a, const Json& b) { return a["name"] < b["name"]; });
    return list;
}

// Every operation reads its arguments on the main thread, then runs on the
// service's one file thread, so the page's file operations keep their order.
void add_fs_op(shell::Dispatcher& dispatcher, const char* name, std::shared_ptr<FsScope> scope,
    std::shared_ptr<SerialWorker> worker,
    std::function<Result<std::function<Result<Json>()>>(shell::CommandContext&, const fs::path&)> prepare,
    Resolve resolve = Resolve::FollowLinks)
{
    add_deferred_op(dispatcher, std::string("plugin:fs|") + name,
        [scope, worker, prepare, resolve](shell::CommandContext& ctx, shell::Responder respond) {
            auto path = target_path(ctx, *scope, resolve);
            if (!path)
                return respond(path.release_error());
            // The closure must own all it needs, as the context serves this call and the work runs
            // later on another thread.
            auto work = prepare(ctx, path.value());
            if (!work)
                return respond(work.release_error());
            // Answers of queued work come in order, but a refusal above can overtake work that is
            // still waiting.
            worker->post(guarded_finish(ctx, std::move(respond),
                [work = work.release_value()](const shell::Responder& respond) { respond(work()); }));
        });
}

}

void register_fs_service(shell::Dispatcher& dispatcher, std::shared_ptr<FsScope> scope)
{
    // One worker shared by all the commands below; a worker for each would let a read overtake the
    // write before it.
    auto worker = std::make_shared<SerialWorker>();
    using Work = std::function<Result<Json>()>;

    add_fs_op(dispatcher, "read_text_file", scope, worker, [](shell::CommandContext&, const fs::path& path) -> Result<Work> {
        return Work([path]() -> Result<Json> { return KEMRA_TRY(read_whole(path)); });
    });
    add_fs_op(dispatcher, "read_file", scope, worker, [](shell::CommandContext&, const fs::path& path) -> Result<Work> {
        // Raw bytes travel as base64, since a JSON string cannot hold arbitrary ones; the text
        // command returns the content unencoded.
        return Work([path]() -> Result<Json> { return base64_encode(KEMRA_TRY(read_whole(path))); });
    });
    add_fs_op(dispatcher, "write_text_file", scope, worker, [](shell::CommandContext& ctx, const fs::path& path) -> Result<Work> {
        auto text = KEMRA_TRY(ctx.args().required<std::string>("text"));
        bool append = KEMRA_TRY(ctx.args().optional<bool>("append")).value_or(false);
        return Work([path, text = std::move(text), append]() -> Result<Json> {
            KEMRA_TRY(write_whole(path, text, append));
            return Json {};
        });
    });
    add_fs_op(dispatcher, "write_file", scope, worker, [](shell::CommandContext& ctx, const fs::path& path) -> Result<Work> {
        auto data = KEMRA_TRY(ctx.args().required<std::string>("data"));
        bool append = KEMRA_TRY(ctx.args().optional<bool>("append")).value_or(false);
        // Decoded before the work is queued, so bad data is refused while the file still has its
        // old content.
        auto bytes = base64_decode(data);
        if (!bytes)
            return Error::format("invalid args `data` for command `plugin:fs|write_file`: {}", bytes.error().message);
        return Work([path, bytes = bytes.release_value(), append]() -> Result<Json> {
            KEMRA_TRY(write_whole(path, bytes, append));
            return Json {};
        });
    });
    add_fs_op(dispatcher, "exists", scope, worker, [](shell::CommandContext&, const fs::path& path) -> Result<Work> {
        return Work([path]() -> Result<Json> {
            std::error_code ignored;
            // A failed lookup, for example for lack of permission, answers false and not an error.
            return fs::exists(path, ignored);
        });
    });
    add_fs_op(dispatcher, "mkdir", scope, worker, [](shell::CommandContext& ctx, const fs::path& path) -> Result<Work> {
        bool recursive = KEMRA_TRY(ctx.args().optional<bool>("recursive")).value_or(false);
        // The data folder is the user's alone (the library, its backups), and
        // so is every folder the page makes in it.
        auto data = resolve_path(ctx.app().paths().data);
        // False when the data folder itself cannot be resolved. The path is already resolved, so
        // the two compare on equal terms.
        bool in_data_folder = data && is_within(path, data.value());
        return Work([path, recursive, in_data_folder]() -> Result<Json> {
            std::error_code error;
            // With `recursive` an existing folder is a success. Without it, the library reports an
            // existing folder only by returning false, which is turned into an error here.
            if (recursive)
                fs::create_directories(path, error);
            else if (!fs::create_directory(path, error) && !error)
                error = std::make_error_code(std::errc::file_exists);
            if (error)
                return file_error("create folder", path, error);
            if (in_data_folder)
                KEMRA_TRY(platform::narrow_to_owner(path, platform::EntryKind::Folder));
            return Json {};
        });
    });
    add_fs_op(dispatcher, "remove", scope, worker,
        [scope](shell::CommandContext& ctx, const fs::path& path) -> Result<Work> {
            bool recursive = KEMRA_TRY(ctx.args().optional<bool>("recursive")).value_or(false);
            // Refused before the removal is queued. A link that points to a top folder is not
            // caught, as the path then names the link, and only the link would go.
            if (scope->is_top_folder(path))
                return Error::format("fs: `{}` is a top folder of the allowed folders and is not removed", path.string());
            return Work([path, recursive]() -> Result<Json> {
                std::error_code error;
                if (recursive) {
                    // The library treats a missing path as a success with a count of zero; the
                    // page gets an error for it instead.
                    if (fs::remove_all(path, error) == 0 && !error)
                        error = std::make_error_code(std::errc::no_such_file_or_directory);
                } else if (!fs::remove(path, error) && !error) {
                    // False without an error means there was nothing to remove. A folder that is
                    // not empty already comes with its own error.
                    error = std::make_error_code(std::errc::no_such_file_or_directory);
                }
                if (error)
                    return file_error("remove", path, error);
                return Json {};
            });
        },
        Resolve::KeepLastLink);
    add_fs_op(dispatcher, "read_dir", scope, worker, [](shell::CommandContext&, const fs::path& path) -> Result<Work> {
        return Work([path]() -> Result<Json> { return read_dir(path); });
    });
    // On the main thread, where every later operation checks its path, so
    // none of them reaches the folder once this has answered.
    add_op(dispatcher, "plugin:fs|forget_folder", shell::RunMode::Sync, [scope](shell::CommandContext& ctx) -> Result<Json> {
        fs::path path = KEMRA_TRY(ctx.args().required<std::string>("path"));
        // Answers whether the folder was in the scope or the kept list. Work queued earlier has
        // passed its check and still runs.
        return KEMRA_TRY(scope->forget_folder(path));
    });
}

}

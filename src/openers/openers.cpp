/*
 * Opens files' folders, the log folder and web addresses on the user's desktop. Each command
 * handler fetches its arguments and the shared opener, calls the matching public function and
 * answers with a JSON null on success. Showing a file first asks the file manager over the session
 * bus and falls back to the opener, while the other two go to the opener directly.
 */
#include "openers/openers.h"

#include "core/log.h"
#include "core/redact.h"
#include "platform/opener.h"
#include "services/opener_rules.h"
#include "shell/app_handle.h"

namespace kemra::openers {

namespace {

// The call blocks its thread, so this bounds the wait before the folder is opened instead.
constexpr gint SHOW_ITEMS_TIMEOUT_MS = 2000;

// Takes ownership of `error` and frees it, so the caller must not touch its pointer afterwards. A
// null error gives the fallback text.
std::string error_text(GError* error, const char* fallback)
{
    std::string text = error ? error->message : fallback;
    g_clear_error(&error);
    return text;
}

// The caller owns the returned reference. A failure gives null with its reason dropped, which
// show_items later reports as a missing bus.
GDBusConnection* session_bus()
{
    return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

Result<Json> open_file_location_command(shell::CommandContext& ctx)
{
    auto path = KEMRA_TRY(ctx.args().required<std::string>("filePath"));
    auto opener = KEMRA_TRY(ctx.state<platform::Opener>("opener"));
    GDBusConnection* bus = session_bus();
    // The result is kept rather than checked here, so that the bus reference is released on
    // failure too.
    auto opened = open_file_location(path, bus, *opener);
    if (bus)
        g_object_unref(bus);
    KEMRA_TRY(std::move(opened));
    return Json(nullptr);
}

Result<Json> open_log_folder_command(shell::CommandContext& ctx)
{
    auto opener = KEMRA_TRY(ctx.state<platform::Opener>("opener"));
    KEMRA_TRY(open_log_folder(ctx.app().paths().logs, *opener));
    return Json(nullptr);
}

Result<Json> open_external_url_command(shell::CommandContext& ctx)
{
    auto url = KEMRA_TRY(ctx.args().required<std::string>("url"));
    auto opener = KEMRA_TRY(ctx.state<platform::Opener>("opener"));
    KEMRA_TRY(open_external_url(url, *opener));
    return Json(nullptr);
}

}

Result<void> show_items(GDBusConnection* connection, const std::string& uri)
{
    if (!connection)
        return Error { "no session bus" };
    // The "^as" format reads the array up to its null entry.
    const gchar* uris[] = { uri.c_str(), nullptr };
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, SHOW_ITEMS_TIMEOUT_MS, nullptr, &error);
    // A null reply covers a missing file manager, a refused call and the timeout alike; `error`
    // then holds the reason.
    if (!reply)
        return Error { error_text(error, "the file manager did not answer") };
    g_variant_unref(reply);
    return {};
}

Result<void> open_file_location(const std::string& path, GDBusConnection* connection, platform::Opener& opener)
{
    std::filesystem::path file(path);
    if (path.empty() || !file.is_absolute())
        return Error { "Failed to open file location: the path is not absolute" };
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri)
        return Error::format("Failed to open file location: {}", error_text(error, "not a file path"));
    std::string file_uri = uri;
    g_free(uri);
    auto shown = show_items(connection, file_uri);
    if (shown)
        return {};
    log::logger("kemra::openers")->debug("No file manager to select the file ({}); opening its folder", shown.error().message);
    // Any failure of show_items ends up here, so only the opener's own error reaches the caller.
    // For "/tmp/a.txt" it opens "/tmp".
    if (auto opened = opener.open(file.parent_path().string()); !opened)
        return Error::format("Failed to open file location: {}", opened.error().message);
    return {};
}

Result<void> open_log_folder(const std::filesystem::path& logs, platform::Opener& opener)
{
    if (logs.empty())
        return Error { "Failed to get local data directory" };
    std::error_code error;
    // A folder that already exists is no error, so this can run on every call.
    std::filesystem::create_directories(logs, error);
    if (error)
        return Error::format("Failed to create logs directory: {}", error.message());
    if (auto opened = opener.open(logs.string()); !opened)
        return Error::format("Failed to open log folder: {}", opened.error().message);
    return {};
}

Result<void> open_external_url(const std::string& url, platform::Opener& opener)
{
    // The address may carry a user's credentials: only its redacted form is logged.
    log::logger("kemra::openers")->debug("[Open URL] Opening external URL: {}", redact_url(url));
    // Must come before the opener, which would otherwise be handed addresses the rules refuse.
    // Refused ones have already been logged in redacted form.
    KEMRA_TRY(services::check_openable_url(url));
    return opener.open(url);
}

// The handlers are local to this file, so a new one can be reached only once it is listed here.
std::vector<shell::CommandBinding> commands()
{
    return {
        { "open_file_location", open_file_location_command },
        { "open_log_folder", open_log_folder_command },
        { "open_external_url", open_external_url_command },
    };
}

}

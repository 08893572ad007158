/*
 * Switches starting at login on or off by writing or removing a desktop entry. The command handler
 * reads its two flags, finds the running program and an optional icon, and passes them to
 * set_launch_at_startup, which does the file work and answers the resulting state.
 */
#include "autostart/launch_at_startup.h"

#include "autostart/desktop_entry.h"
#include "core/log.h"
#include "shell/app_handle.h"
#include "shell/store.h"

#include <system_error>

namespace kemra::autostart {

namespace {

constexpr const char* APP_ICON_FILE = "current_icon.png";

std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::autostart");
}

Result<Json> set_launch_at_startup_command(shell::CommandContext& ctx)
{
    auto enabled = KEMRA_TRY(ctx.args().required<bool>("enabled"));
    auto tray = KEMRA_TRY(ctx.args().required<bool>("tray"));
    std::error_code error;
    // The link names the binary that is running, so the entry does not depend on the working
    // directory or on how the program was called.
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return Error::format("Failed to resolve executable path: {}", error.message());
    const auto& paths = ctx.app().paths();
    auto icon = paths.data_file(APP_ICON_FILE);
    // The error code overload does not throw; an icon that cannot be found is left out of the
    // entry rather than failing the command.
    if (!std::filesystem::exists(icon, error))
        icon.clear();
    return Json(KEMRA_TRY(set_launch_at_startup(autostart_file(paths.config), program, enabled, tray, icon)));
}

}

std::filesystem::path autostart_file(const std::filesystem::path& app_config_folder)
{
    // The autostart folder is a sibling of the app's own: `/home/u/.config/app` leads to
    // `/home/u/.config/autostart`. A trailing slash on the input would put it inside the app's
    // folder instead.
    return app_config_folder.parent_path() / "autostart" / DESKTOP_FILE_NAME;
}

Result<bool> set_launch_at_startup(const std::filesystem::path& entry_file, const std::filesystem::path& program,
    bool enabled, bool tray, const std::filesystem::path& icon)
{
    std::error_code error;
    if (!enabled) {
        if (!std::filesystem::remove(entry_file, error)) {
            // remove() also returns false without an error when the file did not exist, hence the
            // text of our own.
            auto reason = error ? error.message() : std::string("no autostart entry exists");
            logger()->warn("[Tray] Failed to remove autostart entry (may already be absent): {}", reason);
        } else {
            logger()->info("[Tray] Launch-at-startup disabled.");
        }
        return false;
    }
    std::filesystem::create_directories(entry_file.parent_path(), error);
    if (error)
        return Error::format("Failed to open autostart entry folder: {}", error.message());
    if (auto written = shell::write_file_atomically(entry_file, autostart_entry(program, tray, icon), 0644); !written)
        return Error::format("Failed to write autostart entry: {}", written.error().message);
    logger()->info("[Tray] Launch-at-startup enabled: {}", exec_line(program, tray));
    return true;
}

std::vector<shell::CommandBinding> commands()
{
    return { { "set_launch_at_startup", set_launch_at_startup_command } };
}

}

/*
 * Saves the chosen picture in the data folder and makes the launcher files point at it. The
 * picture is written first, and if that fails no launcher is touched. Each launcher found is then
 * read, its text passed through with_icon, and the result written back in its place. A launcher
 * that fails is logged and the others still get their turn.
 */
#include "icon_switcher/desktop_icons.h"

#include "autostart/desktop_entry.h"
#include "core/log.h"
#include "core/read_file.h"
#include "icon_switcher/icon_table.h"
#include "platform/paths.h"
#include "shell/store.h"


namespace kemra::icon_switcher {

namespace {

std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::icon_switcher");
}

Result<void> update_launcher(const std::filesystem::path& launcher, const std::filesystem::path& icon)
{
    auto text = read_file_bytes(launcher);
    if (!text)
        return Error { "cannot be read" };
    std::error_code error;
    auto permissions = std::filesystem::status(launcher, error).permissions();
    if (error)
        return Error { error.message() };
    // The mask keeps the permission bits with setuid, setgid and sticky, so a launcher with mode
    // 0755 is written back executable.
    auto mode = static_cast<unsigned>(permissions) & 07777U;
    return shell::write_file_atomically(launcher, with_icon(*text, autostart::escape_desktop_value(icon.string())), mode);
}

}

// Copies the text line by line and remembers whether the current line belongs to the main group
// and whether the icon has been set. Each line is written with a newline, so a last line without
// one gains it.
std::string with_icon(std::string_view entry, std::string_view icon)
{
    std::string result;
    bool in_entry_group = false;
    bool done = false;
    std::size_t start = 0;
    while (start < entry.size()) {
        auto end = entry.find('\n', start);
        auto line = entry.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? entry.size() : end + 1;
        bool header = !line.empty() && line.front() == '[';
        // The main group ends here without an icon line. Text ending in "Exec=app\n\n" becomes
        // "Exec=app\nIcon=x\n\n". This must come before in_entry_group is updated for the new
        // header.
        if (header && in_entry_group && !done) {
            // Before the blank line that ends the group, if there is one.
            auto at = result.ends_with("\n\n") ? result.size() - 1 : result.size();
            result.insert(at, "Icon=" + std::string(icon) + "\n");
            done = true;
        }
        if (header)
            in_entry_group = line == "[Desktop Entry]";
        // Translated keys such as "Icon[de]=" do not match, nor does an icon line in another
        // group. After the first match, further ones are copied unchanged.
        if (in_entry_group && !done && line.starts_with("Icon=")) {
            result += "Icon=" + std::string(icon) + "\n";
            done = true;
            continue;
        }
        result += std::string(line) + "\n";
    }
    // The main group was the last one, so no later header triggered the insertion.
    if (in_entry_group && !done)
        result += "Icon=" + std::string(icon) + "\n";
    return result;
}

// An unknown base folder is left out, as its path would otherwise be relative to the working
// directory.
std::vector<std::filesystem::path> launcher_files(const platform::AppPaths& paths)
{
    std::vector<std::filesystem::path> files;
    if (!paths.data.empty())
        files.push_back(paths.data.parent_path() / "applications" / autostart::DESKTOP_FILE_NAME);
    if (!paths.config.empty())
        files.push_back(paths.config.parent_path() / "autostart" / autostart::DESKTOP_FILE_NAME);
    if (!paths.home.empty())
        files.push_back(paths.home / "Desktop" / autostart::DESKTOP_FILE_NAME);
    return files;
}

void persist_icon(const platform::AppPaths& paths, const std::string& png)
{
    if (paths.data.empty()) {
        logger()->warn("[icon_switcher] Could not update shortcuts: {}", "Could not resolve the data folder path");
        return;
    }
    auto icon = paths.data_file(CURRENT_ICON_FILE);
    std::error_code error;
    // A failure here is not checked because the write that follows then fails and is logged.
    std::filesystem::create_directories(icon.parent_path(), error);
    if (auto written = shell::write_file_atomically(icon, png, 0644); !written) {
        logger()->warn("[icon_switcher] Could not update shortcuts: {}",
            fmt::format("Failed to write {} to \"{}\": {}", CURRENT_ICON_FILE, icon.string(), written.error().message));
        return;
    }
    for (const auto& launcher : launcher_files(paths)) {
        // The error overload does not throw; a launcher that cannot be examined is passed over.
        if (!std::filesystem::exists(launcher, error))
            continue;
        if (auto updated = update_launcher(launcher, icon); !updated)
            logger()->warn("[icon_switcher] {}",
                fmt::format("Failed to update shortcut \"{}\": {}", launcher.string(), updated.error().message));
        else
            logger()->info("[icon_switcher] Updated shortcut icon for \"{}\"", launcher.string());
    }
}

}

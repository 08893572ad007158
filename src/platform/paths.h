#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kemra::platform {

inline constexpr std::string_view APP_IDENTIFIER = "com.kemra.app";

// Entries of the data folder.
inline constexpr std::string_view LIBRARY_FILE = "kemra.db";
inline constexpr std::string_view WINDOW_STATE_FILE = "window_state.json";
inline constexpr std::string_view BACKUPS_FOLDER = "backups";
inline constexpr std::string_view KEPT_FOLDERS_FILE = "kept_folders.json";
// Tools the program keeps up to date for the user (yt-dlp).
inline constexpr std::string_view USER_TOOLS_FOLDER = "bin";

// The application's folders under the XDG base directories. Resolved from the
// environment once, at start-up; every module asks this object, never getenv.
struct AppPaths {
    std::filesystem::path data;   // $XDG_DATA_HOME/com.kemra.app: settings, kemra.db
    std::filesystem::path logs;   // <data>/logs
    std::filesystem::path cache;  // $XDG_CACHE_HOME/com.kemra.app
    std::filesystem::path config; // $XDG_CONFIG_HOME/com.kemra.app
    std::filesystem::path home;
    std::filesystem::path downloads;
    std::filesystem::path runtime; // $XDG_RUNTIME_DIR, or the cache folder when unset

    static AppPaths from_environment();

    // A file of the data folder ("kemra.db", ".settings.dat").
    std::filesystem::path data_file(std::string_view name) const { return data / name; }

    // The folder named by the page's directory names ("AppData", "AppLog", ...).
    std::optional<std::filesystem::path> directory(std::string_view name) const;
};

}

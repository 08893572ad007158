/*
 * Works out the application's folders from HOME and the XDG variables, and finds one of them by
 * its page name. Home is settled first because the other fallbacks build on it, and the cache
 * folder must be known before it can stand in for the runtime folder. The folders are only named
 * here, not created.
 */
#include "platform/paths.h"

#include <cstdlib>

namespace kemra::platform {

namespace {

std::filesystem::path env_path(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return {};
    std::filesystem::path path(value);
    // The XDG rules ignore relative values.
    return path.is_absolute() ? path : std::filesystem::path {};
}

// With the variable unset, empty or relative, a home of /home/u and the fallback ".cache" give
// /home/u/.cache.
std::filesystem::path base_dir(const char* variable, const std::filesystem::path& home, const char* fallback)
{
    auto path = env_path(variable);
    return path.empty() ? home / fallback : path;
}

}

AppPaths AppPaths::from_environment()
{
    AppPaths paths;
    paths.home = env_path("HOME");
    if (paths.home.empty())
        paths.home = std::filesystem::temp_directory_path();
    paths.data = base_dir("XDG_DATA_HOME", paths.home, ".local/share") / APP_IDENTIFIER;
    paths.logs = paths.data / "logs";
    paths.cache = base_dir("XDG_CACHE_HOME", paths.home, ".cache") / APP_IDENTIFIER;
    paths.config = base_dir("XDG_CONFIG_HOME", paths.home, ".config") / APP_IDENTIFIER;
    // This is the user's own folder, so the application identifier is not appended.
    paths.downloads = base_dir("XDG_DOWNLOAD_DIR", paths.home, "Downloads");
    paths.runtime = env_path("XDG_RUNTIME_DIR");
    if (paths.runtime.empty())
        paths.runtime = paths.cache;
    return paths;
}

std::optional<std::filesystem::path> AppPaths::directory(std::string_view name) const
{
    if (name == "AppData" || name == "AppLocalData")
        return data;
    if (name == "AppConfig")
        return config;
    if (name == "AppCache")
        return cache;
    if (name == "AppLog")
        return logs;
    if (name == "Home")
        return home;
    if (name == "Download")
        return downloads;
    if (name == "Temp")
        return std::filesystem::temp_directory_path();
    // Names are matched exactly, case included; an unknown one gives no value instead of a default
    // folder.
    return std::nullopt;
}

}

#include "settings/settings_at_start.h"

#include "core/read_file.h"
#include "shell/store.h"

namespace kemra::settings {

SettingsAtStart read_settings_at_start(const std::filesystem::path& file, std::chrono::system_clock::time_point now)
{
    SettingsAtStart start;
    auto kept = shell::set_aside_unreadable_store(file, now);
    if (!kept) {
        // The early readers take their defaults: what the store cannot load
        // must not decide anything here either.
        start.problem = kept.error().message;
        return start;
    }
    if (kept.value()) {
        start.set_aside = kept.value()->path;
        start.problem = kept.value()->reason.message;
        return start;
    }
    start.text = read_file_bytes(file);
    return start;
}

}

#include "settings/read_setting.h"

#include "shell/app_handle.h"
#include "shell/store.h"

#include <string>

namespace kemra::settings {

std::optional<Json> read_setting(shell::AppHandle& app, std::string_view key)
{
    auto store = app.stores().open(SETTINGS_STORE_FILE);
    if (!store)
        return std::nullopt;
    std::string name(key);
    if (auto settings = store.value()->get("settings"); settings && settings->is_object()) {
        if (auto it = settings->find(name); it != settings->end())
            return *it;
    }
    return store.value()->get(name);
}

}

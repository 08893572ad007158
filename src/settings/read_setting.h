#pragma once

#include "core/json.h"

#include <optional>
#include <string_view>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::settings {

inline constexpr const char* SETTINGS_STORE_FILE = ".settings.dat";

// One setting by key: the member of the "settings" object of .settings.dat when
// present, else the store's top-level key of that name, else absent. A store
// that cannot be opened also gives absent. Logs nothing.
std::optional<Json> read_setting(shell::AppHandle& app, std::string_view key);

}

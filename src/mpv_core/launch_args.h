#pragma once

#include "core/json.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::shell {
class AppHandle;
class Store;
}

namespace kemra::mpv_core {

// One setting as the option builder sees it: absent, or its stored JSON value.
using SettingLookup = std::function<std::optional<Json>(std::string_view key)>;

// The key inside the settings object first, then the store's top-level key of
// that name (older installations); each hit is logged at debug level.
std::optional<Json> lookup_setting(const shell::Store& store, const Json* settings, std::string_view key);

// The ordered option list (--name=value texts) a main-window player starts with.
std::vector<std::string> build_launch_args(const SettingLookup& lookup);

// The same from the settings store; an empty list (and one error line) when
// the store cannot be opened.
std::vector<std::string> build_mpv_launch_args(shell::AppHandle& app);

}

#pragma once

#include "core/json.h"

#include <cstdint>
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

// One member of the "settings" object only; the top level of the store is not
// consulted. For readers whose key must live inside the settings object.
std::optional<Json> read_settings_member(shell::AppHandle& app, std::string_view key);

// Typed views of a stored value. A value of the wrong kind counts as missing,
// so the caller's default applies (the text "true" is not a boolean).
std::optional<bool> as_bool(const std::optional<Json>& value);
std::optional<std::uint64_t> as_non_negative_integer(const std::optional<Json>& value);

// read_setting followed by as_bool.
std::optional<bool> read_bool_setting(shell::AppHandle& app, std::string_view key);

}

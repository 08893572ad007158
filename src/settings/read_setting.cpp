#include "settings/read_setting.h"

#include "shell/app_handle.h"
#include "shell/store.h"

#include <string>

namespace kemra::settings {

namespace {

std::optional<Json> settings_member(const shell::Store& store, const std::string& name)
{
    auto settings = store.get("settings");
    if (!settings || !settings->is_object())
        return std::nullopt;
    if (auto it = settings->find(name); it != settings->end())
        return *it;
    return std::nullopt;
}

}

std::optional<Json> read_setting(shell::AppHandle& app, std::string_view key)
{
    auto store = app.stores().open(SETTINGS_STORE_FILE);
    if (!store)
        return std::nullopt;
    std::string name(key);
    if (auto member = settings_member(*store.value(), name))
        return member;
    return store.value()->get(name);
}

std::optional<Json> read_settings_member(shell::AppHandle& app, std::string_view key)
{
    auto store = app.stores().open(SETTINGS_STORE_FILE);
    if (!store)
        return std::nullopt;
    return settings_member(*store.value(), std::string(key));
}

std::optional<bool> as_bool(const std::optional<Json>& value)
{
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::uint64_t> as_non_negative_integer(const std::optional<Json>& value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>();
    if (value->is_number_integer()) {
        auto number = value->get<std::int64_t>();
        if (number >= 0)
            return static_cast<std::uint64_t>(number);
    }
    return std::nullopt;
}

std::optional<bool> read_bool_setting(shell::AppHandle& app, std::string_view key)
{
    return as_bool(read_setting(app, key));
}

}

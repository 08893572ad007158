/*
 * Sends property reads, property writes and window geometry to either the sidecar or the
 * in-process player. Reads and geometry look up the engine on every call, while writes go to the
 * engine the caller names. The quality profile is a series of such writes, so its entries pass the
 * option filter too.
 */
#include "mpv_core/engine_routing.h"

#include "core/log.h"
#include "mpv_core/arg_filter.h"
#include "mpv_core/in_process_player.h"
#include "mpv_core/quality_profile.h"
#include "mpv_core/sidecar_link.h"
#include "settings/read_setting.h"

namespace kemra::mpv_core {

Result<Json> read_engine_property(shell::AppHandle& app, std::string_view name)
{
    if (is_sidecar_engine(app))
        return sidecar::ipc_request(app, "get_property", { Json(name) });
    // Without a player, or for an unreadable property, this gives a null value rather than an
    // error.
    return libmpv_get_property(app, name);
}

Result<void> apply_mpv_geometry(
    shell::AppHandle& app, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height)
{
    if (is_sidecar_engine(app))
        return sidecar::set_geometry(app, x, y, width, height);
    return libmpv_fit_window(app, x, y, width, height);
}

Result<void> set_engine_property(shell::AppHandle& app, PlayerEngine engine, std::string_view name, const Json& value)
{
    KEMRA_TRY(check_player_property(name, value));
    if (engine == PlayerEngine::Sidecar)
        return sidecar::set_property(app, name, value);
    return libmpv_set_property(app, name, value);
}

void apply_quality_profile(shell::AppHandle& app, PlayerEngine engine)
{
    // A missing or non-string setting, or a profile with no properties, leaves the player as it
    // is.
    auto setting = settings::read_setting(app, QUALITY_SETTING);
    if (!setting || !setting->is_string())
        return;
    const auto& name = setting->get_ref<const std::string&>();
    auto profile = quality_profile(name);
    if (profile.properties.empty())
        return;
    log::logger("kemra::mpv_core")
        ->info("[MPV] Applying picture quality profile '{}' ({} propert{}) before load", name,
            profile.properties.size(), profile.properties.size() == 1 ? "y" : "ies");
    // Split at the first "=": "scale=bilinear" would set scale to the text "bilinear"; numbers are
    // sent as text as well.
    for (auto entry : profile.properties) {
        auto equals = entry.find('=');
        (void)set_engine_property(app, engine, entry.substr(0, equals), Json(std::string(entry.substr(equals + 1))));
    }
}

}

/*
 * Maps the stored engine setting to one of two engines, and answers the sidecar question by making
 * that choice afresh.
 */
#include "mpv_core/player_engine.h"

#include "settings/read_setting.h"

namespace kemra::mpv_core {

std::string_view engine_name(PlayerEngine engine)
{
    return engine == PlayerEngine::LibMpv ? "LibMpv" : "Sidecar";
}

PlayerEngine engine_for_setting(const std::optional<Json>& value)
{
    static constexpr std::string_view LIBMPV = "libmpv";
    if (!value)
        return PlayerEngine::LibMpv;
    if (!value->is_string())
        return PlayerEngine::Sidecar;
    const auto& text = value->get_ref<const std::string&>();
    // Equal length is required first, which keeps the index below inside LIBMPV and rejects a
    // longer text such as libmpv2.
    if (text.size() != LIBMPV.size())
        return PlayerEngine::Sidecar;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Folds ASCII letters by hand, independent of the locale, so LibMPV matches.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != LIBMPV[i])
            return PlayerEngine::Sidecar;
    }
    return PlayerEngine::LibMpv;
}

PlayerEngine choose_engine(shell::AppHandle& app)
{
    return engine_for_setting(settings::read_setting(app, PLAYER_ENGINE_SETTING));
}

bool is_sidecar_engine(shell::AppHandle& app)
{
    return choose_engine(app) == PlayerEngine::Sidecar;
}

}

/*
 * Maps an icon id to the asset path of its picture; the path is built from the table's own picture
 * name, not from the text passed in.
 */
#include "icon_switcher/icon_table.h"

#include <array>
#include <utility>

namespace kemra::icon_switcher {

std::optional<std::string> icon_asset(std::string_view icon_id)
{
    // "original-tv" is an older name of the robot picture.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> TABLE { {
        { "midnight-4b", "midnight-4b" },
        { "midnight-4a", "midnight-4a" },
        { "vibrant-cyber", "vibrant-cyber" },
        { "medium-bright", "medium-bright" },
        { "dark-screen", "dark-screen" },
        { "neon-robot", "neon-robot" },
        { "minimal-play", "minimal-play" },
        { "classic-original", "classic-original" },
        { "original-tv", "neon-robot" },
    } };
    // "original-tv" gives "app-icons/neon-robot.png"; an empty id matches no row.
    for (const auto& [id, picture] : TABLE)
        if (id == icon_id)
            return "app-icons/" + std::string(picture) + ".png";
    return std::nullopt;
}

}

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kemra::icon_switcher {

inline constexpr const char* DEFAULT_ICON_ID = "midnight-4b";
inline constexpr const char* CURRENT_ICON_FILE = "current_icon.png";

// The page asset holding an icon's picture ("app-icons/<name>.png"); none for
// an unknown id. Ids are matched exactly.
std::optional<std::string> icon_asset(std::string_view icon_id);

}

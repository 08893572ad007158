#pragma once

#include "core/json.h"
#include "core/result.h"
#include "shell/dispatcher.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::icon_switcher {

// Where the pictures come from: the page's assets, by asset name.
struct AppIconState {
    std::function<std::optional<std::string>(const std::string&)> read_asset;
};

// Gives every window, and every window made later, the picture of `icon_id`
// (main thread). Answers the picture's PNG bytes.
Result<std::string> apply_app_icon(shell::AppHandle& app, const std::string& icon_id);

// The page command `set_app_icon`: applies the icon, answers, then writes
// current_icon.png and the launchers' Icon= on a worker.
std::vector<shell::CommandBinding> commands();

}

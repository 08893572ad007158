#pragma once

#include "shell/assets.h"

#include <functional>
#include <string>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::app {

// The app scheme's route for the local library's images: reads the library's
// folder list from the page's database, then the image off the main thread.
// False for any other path.
bool route_local_image(shell::AppHandle& app, const std::string& path, const std::string& query,
    std::function<void(shell::AssetResponse)> reply);

}

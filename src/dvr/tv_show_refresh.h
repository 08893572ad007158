#pragma once

#include "dvr/database.h"

#include <functional>
#include <memory>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::dvr {

// Starts the daily refresh of tracked shows' episodes. The refresh belongs to
// the TV-show module, which builds on this one; the program's set-up manages
// this starter so that the DVR start-up can start the refresh without
// depending on it. Answers false when a refresh already runs.
struct TvShowRefreshStarter {
    std::function<bool(shell::AppHandle&, std::shared_ptr<DvrDatabase>)> start;
};

}

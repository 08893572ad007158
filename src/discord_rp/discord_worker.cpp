#include "discord_rp/discord_worker.h"

namespace kemra::discord_rp {

Result<void> start_discord_worker(shell::AppHandle&)
{
    // Not built yet: no presence is published, so there is nothing to run.
    return {};
}

}

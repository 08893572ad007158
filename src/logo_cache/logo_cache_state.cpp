#include "logo_cache/logo_cache_state.h"

namespace kemra::logo_cache {

std::shared_ptr<LogoCacheState> logo_cache_state_new(const std::filesystem::path& folder)
{
    auto state = std::make_shared<LogoCacheState>();
    state->folder = folder;
    state->database_file = folder / LOGO_CACHE_DATABASE;
    return state;
}

}

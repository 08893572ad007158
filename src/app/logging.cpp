#include "app/logging.h"

#include "core/log.h"

namespace kemra::app {

bool stdout_colours_wanted(const std::optional<std::string>& no_color)
{
    return !no_color || no_color->empty();
}

void configure_logging(const platform::AppPaths& paths, bool stdout_colours)
{
    log::init({ .folder = paths.logs, .stdout_colours = stdout_colours, .level = spdlog::level::info });
    // Below warnings the SQL service would report every statement.
    log::set_level(SQL_SERVICE_LOGGER, spdlog::level::warn);
}

}

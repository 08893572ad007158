#include "local_lib/commands.h"

#include "local_lib/path_check.h"

namespace kemra::local_lib {

namespace {

Result<Json> check_path_exists(shell::CommandContext& ctx)
{
    auto path = KEMRA_TRY(ctx.args().required<std::string>("path"));
    return Json(path_exists(path));
}

}

std::vector<shell::CommandBinding> commands()
{
    return {
        { "check_path_exists", check_path_exists },
    };
}

}

#include "platform/opener.h"
#include "services/fs_scope.h"
#include "services/opener_rules.h"
#include "services/service_ops.h"
#include "services/service_set.h"

#include <algorithm>
#include <cctype>

namespace kemra::services {

namespace {

bool is_web_address(std::string_view url)
{
    auto colon = url.find("://");
    if (colon == std::string_view::npos || colon + 3 >= url.size())
        return false;
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}

bool has_control_characters(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}

Result<void> check_openable_url(std::string_view url)
{
    // The address itself is not repeated: it may carry a user's credentials.
    if (!is_web_address(url) || has_control_characters(url))
        return Error { "Refused to open the address: only http and https addresses are opened" };
    return {};
}

void register_opener_service(
    shell::Dispatcher& dispatcher, std::shared_ptr<platform::Opener> opener, std::shared_ptr<FsScope> scope)
{
    add_op(dispatcher, "plugin:opener|open_url", shell::RunMode::Task, [opener](shell::CommandContext& ctx) -> Result<Json> {
        auto url = KEMRA_TRY(ctx.args().required<std::string>("url"));
        KEMRA_TRY(check_openable_url(url));
        KEMRA_TRY(opener->open(url));
        return Json {};
    });
    add_op(dispatcher, "plugin:opener|open_path", shell::RunMode::Task,
        [opener, scope](shell::CommandContext& ctx) -> Result<Json> {
            auto path = KEMRA_TRY(ctx.args().required<std::string>("path"));
            // Only folders: the application's own and those the user chose in
            // a dialog (such as a backup folder, also in later runs). A file
            // handed to the default handler could be a program or a launcher.
            auto resolved = KEMRA_TRY(scope->check_folders(path));
            std::error_code error;
            if (!std::filesystem::is_directory(resolved, error))
                return Error::format("Refused to open `{}`: only folders are opened", path);
            KEMRA_TRY(opener->open(resolved.string()));
            return Json {};
        });
}

}

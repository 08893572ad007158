/*
 * Starts programs through ChildProcess without capturing their output, and builds an environment
 * that leaves out proxy settings with a login in them. A caller joins the two by passing that list
 * on.
 */
#include "platform/spawn.h"

#include "platform/child_process.h"

#include <algorithm>
#include <array>
#include <string_view>

extern char** environ;

namespace kemra::platform {

namespace {

constexpr std::array<std::string_view, 8> PROXY_VARIABLES = { "ALL_PROXY", "all_proxy", "http_proxy", "HTTP_PROXY",
    "https_proxy", "HTTPS_PROXY", "socks_proxy", "SOCKS_PROXY" };

}

Result<pid_t> spawn_detached(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    if (argv.empty() || argv[0].empty())
        return Error { "spawn: no program given" };
    auto child = ChildProcess::spawn({ .argv = argv, .environment = environment, .capture_output = false });
    if (!child)
        return Error::format("spawn: {}", child.error().message);
    // The child's watcher reaps it; nobody waits for it here.
    return child.value()->pid();
}

std::vector<std::string> environment_without_proxy_credentials()
{
    std::vector<std::string> kept;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        auto name = text.substr(0, equals);
        bool proxy = std::find(PROXY_VARIABLES.begin(), PROXY_VARIABLES.end(), name) != PROXY_VARIABLES.end();
        // http_proxy=u:p@host:1080 is left out, while http_proxy=host:1080 and MAIL=a@b stay. The
        // npos test matters: for an entry without '=', equals + 1 wraps to 0 and the whole text
        // would be searched.
        if (proxy && equals != std::string_view::npos && text.substr(equals + 1).find('@') != std::string_view::npos)
            continue;
        kept.emplace_back(text);
    }
    return kept;
}

}

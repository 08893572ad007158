#include "platform/opener.h"

#include "platform/spawn.h"

namespace kemra::platform {

Result<void> XdgOpener::open(const std::string& target)
{
    // A leading "-" would be read as an option of the opener.
    if (target.empty() || target.front() == '-')
        return Error::format("Failed to open: `{}` is neither an address nor a path", target);
    auto started = spawn_detached({ m_program, target }, environment_without_proxy_credentials());
    if (!started)
        return Error::format("Failed to open: {}", started.error().message);
    return {};
}

}

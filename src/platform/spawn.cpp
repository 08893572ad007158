#include "platform/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace kemra::platform {

namespace {

constexpr std::array<std::string_view, 8> PROXY_VARIABLES = { "ALL_PROXY", "all_proxy", "http_proxy", "HTTP_PROXY",
    "https_proxy", "HTTPS_PROXY", "socks_proxy", "SOCKS_PROXY" };

std::vector<char*> pointers(const std::vector<std::string>& texts)
{
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (const auto& text : texts)
        list.push_back(const_cast<char*>(text.c_str()));
    list.push_back(nullptr);
    return list;
}

}

Result<pid_t> spawn_detached(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    if (argv.empty() || argv[0].empty())
        return Error { "posix_spawn: no program given" };
    auto arguments = pointers(argv);
    auto variables = pointers(environment);
    pid_t pid = 0;
    int error = argv[0].find('/') == std::string::npos
        ? posix_spawnp(&pid, argv[0].c_str(), nullptr, nullptr, arguments.data(), variables.data())
        : posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, arguments.data(), variables.data());
    if (error != 0)
        return Error::format("posix_spawn: {}", std::strerror(error));
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

std::vector<std::string> environment_without_proxy_credentials()
{
    std::vector<std::string> kept;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        auto name = text.substr(0, equals);
        bool proxy = std::find(PROXY_VARIABLES.begin(), PROXY_VARIABLES.end(), name) != PROXY_VARIABLES.end();
        if (proxy && equals != std::string_view::npos && text.substr(equals + 1).find('@') != std::string_view::npos)
            continue;
        kept.emplace_back(text);
    }
    return kept;
}

}

/*
 * Builds a player's argument list, starts the player and kills it again. url_arguments decides how
 * a URL can be passed without being read as an option, launch_player finds the program and spawns
 * it, and kill_player returns success only once the process has ended.
 */
#include "external_player/launch_player.h"

#include "platform/child_process.h"
#include "tools/tool_finders.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include <csignal>
#include <cstring>

namespace kemra::external_player {

namespace {

constexpr auto KILL_WAIT = std::chrono::seconds(5);

// Players whose command line reads everything after "--" as files or URLs.
constexpr std::array END_OF_OPTIONS_PLAYERS { "mpv", "vlc", "cvlc", "mplayer", "ffplay" };

// The first PATH entry counts; without one the result is empty.
std::string path_of(const std::vector<std::string>& environment)
{
    for (const auto& entry : environment) {
        if (entry.starts_with("PATH="))
            return entry.substr(5);
    }
    return {};
}

}

Result<std::vector<std::string>> url_arguments(const std::string& player_path, const std::string& url)
{
    // Only the exact file name counts: "/usr/bin/mpv" gets "--" before the URL, while "mpv.sh" is
    // treated as an unknown player.
    auto name = std::filesystem::path(player_path).filename().string();
    if (std::find(END_OF_OPTIONS_PLAYERS.begin(), END_OF_OPTIONS_PLAYERS.end(), name) != END_OF_OPTIONS_PLAYERS.end())
        return std::vector<std::string> { "--", url };
    if (url.starts_with('-'))
        return Error::format(LAUNCH_FAILED, player_path, "the URL begins with \"-\" and would be read as an option");
    return std::vector<std::string> { url };
}

Result<std::shared_ptr<platform::ChildProcess>> launch_player(
    const std::string& player_path, const std::vector<std::string>& arguments, std::vector<std::string> environment)
{
    std::string program = player_path;
    // A bare name is looked up in the PATH the child will get, not in this process's own; a name
    // with a slash is used as it stands. This must come before `environment` is moved into the
    // options.
    if (player_path.find('/') == std::string::npos) {
        auto found = tools::search_path(path_of(environment), player_path);
        if (!found)
            return Error::format(LAUNCH_FAILED, player_path, std::strerror(ENOENT));
        program = found->string();
    }
    platform::ChildOptions options;
    options.argv.push_back(program);
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.environment = std::move(environment);
    options.capture_output = false;
    auto child = platform::ChildProcess::spawn(std::move(options));
    if (!child)
        return Error::format(LAUNCH_FAILED, player_path, child.error().message);
    return child;
}

Result<void> kill_player(platform::ChildProcess& player)
{
    if (!player.alive())
        return {};
    // The player may end between the check above and the signal, so a failed signal is an error
    // only while it is still alive.
    if (auto signalled = player.signal(SIGKILL); !signalled && player.alive())
        return signalled;
    if (!player.wait_for_exit(KILL_WAIT))
        return Error::format("pid {} did not end after SIGKILL", player.pid());
    return {};
}

}

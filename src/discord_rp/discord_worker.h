#pragma once

#include "core/result.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::discord_rp {

struct DiscordState;

inline constexpr const char* APPLICATION_ID_SETTING = "discordApplicationId";

struct WorkerTimings {
    std::chrono::milliseconds disconnect_pause { 150 }; // between clearing the activity and closing
    std::chrono::milliseconds poll { 500 };
    std::chrono::milliseconds retry { 2000 }; // after a failed connect
    std::chrono::milliseconds reply_limit { 5000 };
};

// What the worker needs of the world, read at each connect.
struct WorkerEnvironment {
    std::function<std::string()> application_id;
    std::function<std::vector<std::filesystem::path>()> folders;
    uid_t expected_uid;
    pid_t pid;
    WorkerTimings timings {};
};

// The setting when it names an id, else the build's.
std::string discord_application_id(shell::AppHandle& app);

// The worker's loop: connects while the presence is on, pushes each new
// generation as the activity, clears and disconnects when it is turned off.
// Runs until `stop` is requested.
void discord_worker_loop(DiscordState& state, const WorkerEnvironment& environment, std::stop_token stop);

// Starts the presence worker on the app's DiscordState, which owns the
// thread for the life of the process. An error means its thread could not
// be created.
Result<void> start_discord_worker(shell::AppHandle& app);
Result<void> start_discord_worker(DiscordState& state, WorkerEnvironment environment);

// On the way out: ends the worker and waits for it (one pass at most).
void stop_discord_worker(shell::AppHandle& app);

// Turns the presence off and drops any stored record; the worker clears
// the activity and disconnects on its next pass.
void clear_discord_presence(shell::AppHandle& app);

}

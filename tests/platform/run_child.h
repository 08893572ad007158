#pragma once

#include "support/temp_dir.h"

#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kemra::testing {

// This test program's own path, to run one of its tests again in a child
// process with another environment.
inline std::string own_executable()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// The current environment with some variables replaced (an empty value removes one).
inline std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes)
{
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) {
        std::string text(*entry);
        auto name = text.substr(0, text.find('='));
        if (!changes.contains(name))
            out.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty())
            out.push_back(name + "=" + value);
    }
    return out;
}

// Runs argv with that environment and answers its exit status, or -1 when it
// had to be killed after the time limit.
inline int run_child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    std::chrono::seconds limit = std::chrono::seconds(60))
{
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const auto& entry : environment)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0)
        return -2;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}

#include "services/relaunch.h"

#include "core/log.h"
#include "core/own_arguments.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>

namespace kemra::services {

namespace {

struct RelaunchPlan {
    std::atomic<bool> requested { false };
    std::vector<std::string> arguments;
    std::mutex target_mutex;
    std::filesystem::path target;
};

constexpr const char* OWN_IMAGE = "/proc/self/exe";

RelaunchPlan& plan()
{
    static RelaunchPlan instance;
    return instance;
}

void relaunch_at_exit()
{
    auto& current = plan();
    if (!current.requested.load())
        return;
    std::vector<char*> argv;
    for (auto& argument : current.arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    // Descriptors this process opened without close-on-exec stay its own.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    // The process's own image is the file it was started from, even after an
    // update renamed a new one over its path: that path starts the new one.
    auto target = relaunch_target();
    ::execv(target.c_str(), argv.data());
    std::fprintf(stderr, "restart failed: could not start the program again\n");
}

}

void request_relaunch()
{
    static std::once_flag registered;
    auto& current = plan();
    std::call_once(registered, [&current] {
        current.arguments = kemra::own_arguments();
        // Registered after the plan exists, so it runs before the plan's destructor.
        std::atexit(relaunch_at_exit);
    });
    current.requested = true;
    log::logger("kemra::shell")->info("restart requested");
}

void cancel_relaunch()
{
    plan().requested = false;
}

bool relaunch_requested()
{
    return plan().requested.load();
}

}

namespace kemra::services {

void set_relaunch_target(std::filesystem::path executable)
{
    auto& current = plan();
    std::lock_guard lock(current.target_mutex);
    current.target = std::move(executable);
}

std::filesystem::path relaunch_target()
{
    auto& current = plan();
    std::lock_guard lock(current.target_mutex);
    return current.target.empty() ? std::filesystem::path(OWN_IMAGE) : current.target;
}

}

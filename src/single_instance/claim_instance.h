#pragma once

#include "core/result.h"
#include "single_instance/instance_channel.h"
#include "single_instance/instance_lock.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kemra::single_instance {

struct ClaimTimings {
    // How long a start looks for the running program's answer: it claims its
    // name only once its window exists.
    std::chrono::milliseconds answer_wait { 20'000 };
    // How long a start waits for a program that is shutting down to let go.
    std::chrono::milliseconds closing_wait { 60'000 };
    std::chrono::milliseconds poll { 100 };
};

// What a start found on its profile: either the lock, and this process runs
// the profile, or the running program's last answer, and this process ends.
struct Claim {
    std::optional<InstanceLock> lock;
    HandOver answer { HandOver::NotOwned };
};

// Takes the profile for this process, or hands `arguments` to the program
// that runs it. Blocks while it waits (see ClaimTimings).
Result<Claim> claim_instance(const std::filesystem::path& data_folder, const std::vector<std::string>& arguments,
    const ClaimTimings& timings = {});

}

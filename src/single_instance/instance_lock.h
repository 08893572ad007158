#pragma once

#include "core/result.h"
#include "core/unique_fd.h"

#include <filesystem>
#include <optional>

namespace kemra::single_instance {

inline constexpr const char* LOCK_FILE = ".instance.lock";

// The claim of one running program on a profile's data folder: an exclusive
// lock on a file of its own there, held as long as this object lives (and so
// never longer than the process). The descriptor is close-on-exec, so no child
// keeps the claim alive, and a restart in place starts without it.
class InstanceLock {
public:
    // The lock, or nothing while another process holds it.
    static Result<std::optional<InstanceLock>> try_acquire(const std::filesystem::path& data_folder);

    InstanceLock(InstanceLock&&) noexcept = default;
    InstanceLock& operator=(InstanceLock&&) noexcept = default;

private:
    explicit InstanceLock(UniqueFd fd)
        : m_fd(std::move(fd))
    {
    }

    UniqueFd m_fd;
};

}

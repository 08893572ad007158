#include "single_instance/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace kemra::single_instance {

Result<std::optional<InstanceLock>> InstanceLock::try_acquire(const std::filesystem::path& data_folder)
{
    auto path = data_folder / LOCK_FILE;
    // flock, not a POSIX record lock: it belongs to this open file, so no other
    // descriptor of the file that this process opens and closes can drop it.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return Error::format("Failed to open {}: {}", path.string(), std::strerror(errno));
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return std::optional<InstanceLock> {};
        if (errno != EINTR)
            return Error::format("Failed to lock {}: {}", path.string(), std::strerror(errno));
    }
    return std::optional<InstanceLock>(InstanceLock(std::move(fd)));
}

}

/*
 * Keeps the stop request in an eventfd counter that this class never reads back, so once fired it
 * stays readable.
 */
#include "dvr/recorder/stop_signal.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cstdint>

namespace kemra::dvr {

StopSignal::StopSignal()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

bool StopSignal::requested() const
{
    pollfd watched { m_fd.get(), POLLIN, 0 };
    return ::poll(&watched, 1, 0) == 1;
}

void StopSignal::fire()
{
    std::uint64_t one = 1;
    (void)!::write(m_fd.get(), &one, sizeof one);
}

}

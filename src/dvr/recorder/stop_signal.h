#pragma once

#include "core/unique_fd.h"

#include <memory>

namespace kemra::dvr {

// A one-way stop request a poll loop can wait on: an eventfd that becomes
// readable once any sender fires, or once the last sender is dropped.
class StopSignal {
public:
    StopSignal();
    // Readable once stopping was asked for.
    int fd() const { return m_fd.get(); }
    bool requested() const;
    void fire();

private:
    UniqueFd m_fd;
};

// The sending side. Copies share one sender; dropping the last copy fires the
// signal, so a run whose handle is replaced or removed stops too.
class StopSender {
public:
    explicit StopSender(std::shared_ptr<StopSignal> signal)
        : m_signal(std::move(signal))
    {
    }
    ~StopSender()
    {
        if (m_signal)
            m_signal->fire();
    }
    StopSender(const StopSender&) = delete;
    StopSender& operator=(const StopSender&) = delete;

    void send() { m_signal->fire(); }

private:
    std::shared_ptr<StopSignal> m_signal;
};

}

#pragma once

#include "stream_probe/probe_records.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace kemra::stream_probe {

// Finished results on their way from the workers to the batch emitter:
// bounded, so a worker waits while the page's side lags.
class ResultQueue {
public:
    explicit ResultQueue(std::size_t capacity);

    // Waits while full; false (the result dropped) once closed.
    bool push(ProbeResult result);
    // Waits for the next result; none once closed and empty.
    std::optional<ProbeResult> pop();
    void close();

private:
    std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ProbeResult> m_items;
    bool m_closed { false };
};

}

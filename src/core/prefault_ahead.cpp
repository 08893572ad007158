#include "core/prefault_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace kemra {

namespace {

constexpr std::size_t STEP_BYTES = std::size_t(1) << 20;

}

PrefaultAhead::PrefaultAhead(char* buffer, std::size_t size, std::size_t ahead)
    : m_buffer(buffer)
    , m_size(size)
    , m_ahead(ahead)
    , m_thread([this] { run(); })
{
}

void PrefaultAhead::written(std::size_t bytes)
{
    if (m_written.load(std::memory_order_relaxed) == STOPPED)
        return;
    m_written.store(std::min(bytes, STOPPED - 1), std::memory_order_release);
    m_written.notify_one();
}

void PrefaultAhead::stop()
{
    if (!m_thread.joinable())
        return;
    m_written.store(STOPPED, std::memory_order_release);
    m_written.notify_one();
    m_thread.join();
}

void PrefaultAhead::run()
{
    // Whole pages inside the buffer only: the pages at its ends may belong to
    // memory of others, which this must not touch.
    auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto start = reinterpret_cast<std::uintptr_t>(m_buffer);
    auto first = (start + page - 1) & ~(page - 1);
    auto last = (start + m_size) & ~(page - 1);
    auto done = first;
    while (done < last) {
        auto written = m_written.load(std::memory_order_acquire);
        if (written == STOPPED)
            return;
        auto target = std::min(last, (start + std::min(std::min(written, m_size) + m_ahead, m_size)) & ~(page - 1));
        if (done >= target) {
            m_written.wait(written, std::memory_order_acquire);
            continue;
        }
        auto length = std::min<std::uintptr_t>(STEP_BYTES, target - done);
        // A kernel without the request, or no memory for it: the owner's
        // writes fault the pages in as they would have.
        if (::madvise(reinterpret_cast<void*>(done), length, MADV_POPULATE_WRITE) != 0)
            return;
        done += length;
        m_populated.store(done - start);
    }
}

}

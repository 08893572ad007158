#pragma once

#include <atomic>
#include <cstddef>
#include <limits>
#include <thread>

namespace kemra {

// Makes the pages of a buffer resident on a thread of its own, a bounded
// distance ahead of where its owner has written, so that the owner's writes
// find their pages in place instead of faulting each one in. Only page-table
// work: the buffer's contents are never read or changed. The owner keeps the
// buffer where it is until stop() or the destructor returned, and calls
// written() and stop() from one thread.
class PrefaultAhead {
public:
    PrefaultAhead(char* buffer, std::size_t size, std::size_t ahead);
    ~PrefaultAhead() { stop(); }

    PrefaultAhead(const PrefaultAhead&) = delete;
    PrefaultAhead& operator=(const PrefaultAhead&) = delete;

    // How many bytes of the buffer the owner has written so far.
    void written(std::size_t bytes);

    // Ends the populating and waits for the thread.
    void stop();

    // How far the pages were made resident, from the buffer's start (for tests).
    std::size_t populated() const { return m_populated.load(); }

private:
    static constexpr std::size_t STOPPED = std::numeric_limits<std::size_t>::max();

    void run();

    char* m_buffer;
    std::size_t m_size;
    std::size_t m_ahead;
    std::atomic<std::size_t> m_written { 0 };
    std::atomic<std::size_t> m_populated { 0 };
    std::thread m_thread; // last: it starts once everything above exists
};

}

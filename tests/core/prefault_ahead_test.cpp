#include "core/prefault_ahead.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using kemra::PrefaultAhead;

const std::size_t PAGE = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// Fresh anonymous pages, none of them resident until touched.
class Pages {
public:
    explicit Pages(std::size_t count)
        : m_size(count * PAGE)
        , m_data(static_cast<char*>(::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
    }
    ~Pages() { ::munmap(m_data, m_size); }
    char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

    std::size_t resident() const
    {
        std::vector<unsigned char> map(m_size / PAGE);
        ::mincore(m_data, m_size, map.data());
        std::size_t count = 0;
        for (auto page : map)
            count += page & 1;
        return count;
    }

private:
    std::size_t m_size;
    char* m_data;
};

// Kernels before 5.14 cannot populate on request; the owner's writes then fault as before.
class PrefaultAheadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pages probe(1);
        if (::madvise(probe.data(), probe.size(), MADV_POPULATE_WRITE) != 0)
            GTEST_SKIP() << "this kernel cannot populate pages on request";
    }
};

// Waits for the populating to reach `bytes`, without a deadline that could
// make a slow machine fail: the test runner's own time-out ends a hang.
void wait_for(const PrefaultAhead& prefault, std::size_t bytes)
{
    while (prefault.populated() < bytes)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(PrefaultAheadTest, StaysTheGivenDistanceAheadOfTheWritingAndReachesTheEnd)
{
    Pages pages(64);
    PrefaultAhead prefault(pages.data(), pages.size(), 8 * PAGE);

    wait_for(prefault, 8 * PAGE);
    EXPECT_EQ(prefault.populated(), 8 * PAGE);
    EXPECT_EQ(pages.resident(), 8u);

    std::memset(pages.data(), 'x', 20 * PAGE);
    prefault.written(20 * PAGE);
    wait_for(prefault, 28 * PAGE);
    EXPECT_EQ(prefault.populated(), 28 * PAGE);
    EXPECT_EQ(pages.resident(), 28u);
    EXPECT_EQ(pages.data()[20 * PAGE - 1], 'x');
    EXPECT_EQ(pages.data()[20 * PAGE], '\0');

    prefault.written(60 * PAGE);
    wait_for(prefault, 64 * PAGE);
    prefault.stop();
    EXPECT_EQ(prefault.populated(), 64 * PAGE);
    EXPECT_EQ(pages.resident(), 64u);
}

TEST_F(PrefaultAheadTest, TouchesOnlyWholePagesInsideAnUnalignedBuffer)
{
    Pages pages(16);
    // Starts half a page in and ends half a page short: pages 1 to 14 are wholly its.
    PrefaultAhead prefault(pages.data() + PAGE / 2, 15 * PAGE, 64 * PAGE);
    wait_for(prefault, 15 * PAGE - PAGE / 2);
    prefault.stop();
    EXPECT_EQ(pages.resident(), 14u);
}

TEST_F(PrefaultAheadTest, StopsWhileWaitingForTheWriting)
{
    Pages pages(32);
    PrefaultAhead prefault(pages.data(), pages.size(), 4 * PAGE);
    wait_for(prefault, 4 * PAGE);
    prefault.stop();
    prefault.written(32 * PAGE); // after the stop: no effect
    EXPECT_EQ(prefault.populated(), 4 * PAGE);
    EXPECT_EQ(pages.resident(), 4u);
}

}

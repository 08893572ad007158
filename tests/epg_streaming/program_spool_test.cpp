/*
 * Writes batches of programmes to a ProgramSpool in a temporary folder and reads them back by
 * index. The order is append, then finish_writing, then read_batch, and the batches can be read in
 * any order.
 */
#include "epg_streaming/program_spool.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace kemra::epg_streaming {
namespace {

ParsedProgram spooled_programme(int i, std::size_t description_bytes)
{
    ParsedProgram p;
    p.stream_id = "stream" + std::to_string(i);
    p.title = "Title " + std::to_string(i);
    p.start = "2024-05-01T00:00:00.000Z";
    p.end = i % 3 == 0 ? std::string() : "2024-05-01T00:45:00.000Z";
    if (i % 2 == 0)
        p.subtitle = "";
    // A size of 0 leaves the description absent, not empty.
    if (description_bytes > 0)
        p.description = std::string(description_bytes, static_cast<char>('a' + i % 26));
    return p;
}

// Optional texts are compared as optionals, so an absent text read back as an empty one fails.
void expect_same(const ProgramBatch& read, const ProgramBatch& written)
{
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].stream_id, written[i].stream_id) << i;
        EXPECT_EQ(read[i].title, written[i].title) << i;
        EXPECT_EQ(read[i].start, written[i].start) << i;
        EXPECT_EQ(read[i].end, written[i].end) << i;
        EXPECT_EQ(read[i].subtitle, written[i].subtitle) << i;
        EXPECT_EQ(read[i].description, written[i].description) << i;
    }
}

TEST(ProgramSpool, BatchesReadBackAsWrittenAcrossReadWindowsAndLongTexts)
{
    kemra::testing::TempDir dir;
    auto spool = ProgramSpool::create(dir.path()).release_value();
    // Several MiB per batch, with texts of up to a MiB and more that straddle
    // any window the reader uses; absent and empty optional texts kept apart.
    std::vector<ProgramBatch> written(3);
    for (int b = 0; b < 3; ++b) {
        // Sizes jump about below 1500 bytes: i = 0 gives no description, 1 gives 977 and 2 gives
        // 454. Adding b makes the batches differ, so reading the wrong one is noticed.
        for (int i = 0; i < 4000; ++i)
            written[b].push_back(spooled_programme(i + b, static_cast<std::size_t>((i * 977) % 1500)));
        written[b].push_back(spooled_programme(1, (1u << 20) + 7));
        written[b].push_back(spooled_programme(2, 0));
        ASSERT_TRUE(spool.append(written[b]));
    }
    // An empty batch still takes an index, hence the count of 4.
    ASSERT_TRUE(spool.append({}));
    ASSERT_TRUE(spool.finish_writing());

    ASSERT_EQ(spool.batch_count(), 4u);
    // Out of order too: each batch stands on its own.
    for (std::size_t b : { 2u, 0u, 1u }) {
        auto read = spool.read_batch(b);
        ASSERT_TRUE(read) << read.error().message;
        expect_same(read.value(), written[b]);
    }
    EXPECT_TRUE(spool.read_batch(3).value().empty());
    // An index past the end is an error, unlike the empty batch at index 3.
    EXPECT_FALSE(spool.read_batch(4));
}

}
}

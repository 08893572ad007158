/*
 * Checks that a ProgramBatch keeps programme texts intact while its storage grows, is copied,
 * moved, cleared and refilled. Programmes are generated from a number, so the expected value can
 * be rebuilt at comparison time instead of being kept. Reading yields views into the batch, which
 * are turned into an owning ParsedProgram where whole optional texts are compared.
 */
#include "epg_streaming/parsed_records.h"

#include <gtest/gtest.h>

#include <string>

namespace kemra::epg_streaming {
namespace {

ParsedProgram programme(int i, std::size_t description_bytes)
{
    // The remainders mix empty and absent texts. An even i has an empty subtitle and an odd one
    // has none; a multiple of 3 has an empty end; a multiple of 5 has no description. Number 5
    // thus lacks both optional texts.
    ParsedProgram p;
    p.stream_id = "s" + std::to_string(i);
    p.title = "Title " + std::to_string(i);
    p.start = "2024-05-01T00:00:00.000Z";
    p.end = i % 3 == 0 ? std::string() : "2024-05-01T00:45:00.000Z";
    if (i % 2 == 0)
        p.subtitle = "";
    if (i % 5 != 0)
        p.description = std::string(description_bytes, static_cast<char>('a' + i % 26));
    return p;
}

// The batch's first `count` programmes are programme(first...) in order.
void expect_programmes(const ProgramBatch& batch, int first, int count, std::size_t description_bytes)
{
    ASSERT_GE(batch.size(), static_cast<std::size_t>(count));
    int i = first;
    // The loop stops by count, not at end(), because the batch may hold further programmes; the
    // size check above keeps the iterator in range.
    for (auto view = batch.begin(); i < first + count; ++view) {
        ParsedProgram want = programme(i++, description_bytes);
        ParsedProgram got(*view);
        EXPECT_EQ(got.stream_id, want.stream_id);
        EXPECT_EQ(got.title, want.title);
        EXPECT_EQ(got.start, want.start);
        EXPECT_EQ(got.end, want.end);
        EXPECT_EQ(got.subtitle, want.subtitle) << i;
        EXPECT_EQ(got.description, want.description) << i;
    }
}

TEST(ProgramBatch, TextsSurviveRefillsCopiesMovesAndProgrammesLargerThanABlock)
{
    // Enough bytes for several storage blocks, one programme larger than any block.
    ProgramBatch batch;
    for (int i = 0; i < 3000; ++i)
        batch.push_back(programme(i, 900));
    batch.push_back(programme(3001, 3 << 20));
    ProgramBatch copy = batch;
    ProgramBatch moved = std::move(batch);
    // The source of a move must be empty, not merely valid, so this reads it on purpose.
    EXPECT_TRUE(batch.empty());
    expect_programmes(moved, 0, 3000, 900);
    ASSERT_TRUE(moved[3000].description);
    EXPECT_EQ(*moved[3000].description, *programme(3001, 3 << 20).description);

    // A cleared batch refills its storage; the copy owns its own.
    moved.clear();
    for (int i = 7; i < 5007; ++i)
        moved.push_back(programme(i, 700));
    ASSERT_EQ(moved.size(), 5000u);
    expect_programmes(moved, 7, 5000, 700);
    // Refilling the moved batch must not have overwritten the storage behind the copy.
    ASSERT_EQ(copy.size(), 3001u);
    EXPECT_EQ(ParsedProgram(copy[2999]).description, programme(2999, 900).description);

    // A large programme between kept blocks takes a block of its own there.
    moved.clear();
    moved.push_back(programme(1, 10));
    moved.push_back(programme(3001, 3 << 20));
    moved.push_back(programme(2, 10));
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(ParsedProgram(moved[0]).description, programme(1, 10).description);
    EXPECT_EQ(ParsedProgram(moved[1]).description, programme(3001, 3 << 20).description);
    EXPECT_EQ(moved[2].title, "Title 2");

    // Filed under another stream, absent texts stay absent.
    ProgramBatch other;
    other.push_back(programme(5, 10).view(), "receiving");
    EXPECT_EQ(other[0].stream_id, "receiving");
    EXPECT_FALSE(other[0].subtitle);
    EXPECT_FALSE(other[0].description);
    // A default view has no text at all: the title reads back as empty and the subtitle as absent.
    other.push_back(ProgramView {});
    EXPECT_EQ(other[1].title, "");
    EXPECT_FALSE(other[1].subtitle);
}

}
}

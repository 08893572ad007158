/*
 * Checks which channels are picked for a guide feed and which guide id each is looked up by. Rows
 * for channels, overrides and stored programmes go in first; the loader then returns one entry per
 * source that still needs guide data. What it picks depends on feed pins, on whether a stream has
 * a programme that ends in the future, and on a fallback from override to own id, alias or name.
 */
#include "epg_test_support.h"

#include "epg_streaming/channel_mappings.h"

#include <gtest/gtest.h>

namespace kemra::epg_streaming {
namespace {

EpgSourceRef source(const std::string& id)
{
    return EpgSourceRef { id, "Source " + id, false, 0, false };
}

// Rows are sorted, so the expected text does not depend on the order in which the loader returns
// them. The hyphen sorts before the equals sign, which puts alias-empty ahead of alias.
std::string described(const std::vector<SourceMappings>& loaded)
{
    std::vector<std::string> rows;
    for (const auto& target : loaded)
        for (const auto& m : target.mappings)
            rows.push_back(target.source_id + ":" + m.stream_id + "=" + m.epg_channel_id + "/" + m.channel_name);
    std::sort(rows.begin(), rows.end());
    return fmt::format("{}", fmt::join(rows, " "));
}

TEST(ChannelMappings, WhichChannelsNeedTheFeedAndUnderWhichId)
{
    auto database = testing::make_guide_database();
    // A pin to the feed in hand brings a channel in even though its guide runs for another day,
    // while filled stays out with one minute left. A blank override falls back to the channel's
    // own id, and a blank alias to its name. The channel with neither id nor name has nothing to
    // match by and is left out.
    database->exec(R"(
        INSERT INTO channels (stream_id, source_id, name, epg_channel_id, alias) VALUES
          ('pinned', 'a', 'Pinned', 'p.uk', NULL),
          ('pinned-gone', 'a', 'Gone', 'g.uk', NULL),
          ('pinned-other', 'a', 'Other', 'o.uk', NULL),
          ('filled', 'a', 'Filled', 'f.uk', NULL),
          ('ran-out', 'a', 'Ran out', 'r.uk', NULL),
          ('by-name', 'a', 'BBC One', NULL, NULL),
          ('nameless', 'a', '', '', NULL),
          ('alias', 'a', 'Long Name', '', '  BBC 1  '),
          ('alias-empty', 'a', 'Plain', '', '   '),
          ('blank-override', 'a', 'Blank', 'own.uk', NULL),
          ('override', 'a', 'Over', 'own2.uk', NULL),
          ('all-current', 'b', 'Current', 'c.uk', NULL);
        INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id, match_by_alias) VALUES
          ('pinned', NULL, 'global_epg_7', NULL),
          ('pinned-gone', NULL, ' removed-link ', NULL),
          ('pinned-other', NULL, 'global_epg_8', NULL),
          ('alias', NULL, NULL, 1),
          ('alias-empty', NULL, NULL, 1),
          ('blank-override', '   ', NULL, NULL),
          ('override', 'chosen.uk', NULL, NULL);
        INSERT INTO programs (id, stream_id, source_id, start, end) VALUES
          ('1', 'pinned', 'a', '', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+1 day')),
          ('2', 'filled', 'a', '', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+1 minute')),
          ('3', 'ran-out', 'a', '', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 minute')),
          ('4', 'all-current', 'b', '', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+1 hour'));
    )");
    // Must exist before the load, as it sees only lines logged while it lives.
    testing::CapturedLog log;
    // The removed feed is stored with spaces around it and still matches, so that pin is ignored
    // and pinned-gone loads under its own id. The blank entry in the list matches no pin.
    auto loaded = load_channel_mappings(*database->db, { source("a"), source("b") }, "global_epg_7", { "removed-link", " " });
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_EQ(loaded.value().size(), 1u); // "b" needs nothing and has no entry
    EXPECT_EQ(loaded.value()[0].source_name, "Source a");
    EXPECT_EQ(described(loaded.value()),
        "a:alias-empty=Plain/Plain a:alias=BBC 1/BBC 1 a:blank-override=own.uk/Blank a:by-name=BBC One/BBC One "
        "a:override=chosen.uk/Over a:pinned-gone=g.uk/Gone a:pinned=p.uk/Pinned a:ran-out=r.uk/Ran out");
    EXPECT_EQ(log.lines_with("Ignoring 1 feed pin(s) naming a feed that no longer exists").size(), 1u);
    EXPECT_EQ(log.lines_with("[EPG] Source b: no channels need EPG, skipping").size(), 1u);
    EXPECT_EQ(log.lines_with("(needing EPG; 1 filled stream(s) had run out and rejoined)").size(), 1u);

    // Without a feed reference every pinned channel stays out, the one pinned here too.
    auto unnamed = load_channel_mappings(*database->db, { source("a") }, std::nullopt, {});
    ASSERT_TRUE(unnamed);
    // With no removed feeds listed, the pin of pinned-gone counts again, so this search must find
    // none of the three pinned channels.
    EXPECT_EQ(described(unnamed.value()).find("pinned"), std::string::npos);
    auto other_link = load_channel_mappings(*database->db, { source("a") }, "global_epg_8", {});
    EXPECT_NE(described(other_link.value()).find("a:pinned-other=o.uk"), std::string::npos);
    // The equals sign keeps pinned-other, which is expected here, from matching.
    EXPECT_EQ(described(other_link.value()).find("a:pinned="), std::string::npos);
}

TEST(ChannelMappings, UnreadableRowsFailTheWholeLoad)
{
    auto database = testing::make_guide_database();
    // A channel without a stream id makes the load return an error; the row is not skipped.
    database->exec("INSERT INTO channels (stream_id, source_id, name) VALUES (NULL, 'a', 'Broken')");
    auto loaded = load_channel_mappings(*database->db, { source("a") }, std::nullopt, {});
    ASSERT_FALSE(loaded);
}

}
}

#include "epg_streaming/channel_lookup.h"

#include <gtest/gtest.h>

namespace kemra::epg_streaming {
namespace {

TEST(NormalizeChannelName, Table)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        { "[UK] BBC One HD", "ukbbconehd" },
        { "prime: Sky Cinema", "skycinema" },
        { "PRIME: Sky Cinema", "skycinema" },
        { "\xE1\xB4\xBF\xE1\xB4\xAC\xE1\xB5\x82 Sky Sports \xE2\x81\xB6\xE2\x81\xB0\xE1\xB6\xA0\xE1\xB5\x96\xCB\xA2",
            "skysports" },
        { "Canal+ HD", "canal+hd" },
        { "(US) CNN", "uscnn" },
        { "BBC.One.uk", "bbconeuk" },
        { "---", "" },
        { "####ABC", "abc" },
        { "######ABC", "abc" },
        { "  \xC2\xA0 ss: Sport 1 ", "sport1" },
        // Non-ASCII letters and digits stay, lower-cased with the full mapping.
        { "\xD0\x9F\xD0\x95\xD0\xA0\xD0\x92\xD0\xAB\xD0\x99 HD", "\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9hd" },
        { "\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82" }, // final sigma
        { "Arte \xC2\xB2", "arte\xC2\xB2" },       // superscript two is a number (No)
        // Other modifier letters are letters and stay.
        { "A\xE1\xB4\xB0", "a\xE1\xB4\xB0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize_channel_name(c.name), c.expected) << c.name;
}

TEST(ChannelLookup, BuildKeysAndOrder)
{
    auto lookup = build_channel_lookup({
        { "BBCOne.uk", "10", "BBC One" },
        { "BBCOne.uk", "2", "" },
        { "BBCOne.uk", "2", "" },
        { "", "7", "" },
        { "  ", "8", "" },
        { "", "9", "---" },
    });
    ASSERT_TRUE(lookup.contains("BBCOne.uk"));
    EXPECT_EQ(lookup.at("BBCOne.uk"), (StreamIds { "10", "2" })); // byte order, repeats removed
    EXPECT_EQ(lookup.at("bbcone.uk"), (StreamIds { "10", "2" }));
    EXPECT_EQ(lookup.at("BBC One"), (StreamIds { "10" }));
    EXPECT_EQ(lookup.at("bbcone"), (StreamIds { "10" }));
    EXPECT_EQ(lookup.at(""), (StreamIds { "8" })); // a blank id is tested before trimming
    EXPECT_EQ(lookup.at("---"), (StreamIds { "9" }));
    EXPECT_EQ(lookup.size(), 6u);

    EXPECT_NE(lookup_epg_channel(lookup, "BBCOne.uk"), nullptr);
    EXPECT_NE(lookup_epg_channel(lookup, "bbcone.uk"), nullptr);
    // Neither exact nor lower-case: the normalised form "bbconeuk" is no key.
    EXPECT_EQ(lookup_epg_channel(lookup, "BBCONE.UK"), nullptr);
    // The normalised form of the reference meets the normalised name.
    ASSERT_NE(lookup_epg_channel(lookup, "[BBC] One"), nullptr);
    EXPECT_EQ(*lookup_epg_channel(lookup, "[BBC] One"), (StreamIds { "10" }));
}

TEST(ChannelLookup, DisplayNameMerge)
{
    auto build = [] { return build_channel_lookup({ { "skysp1", "s1", "Sky Sports 1 HD" }, { "other", "s2", "Other" } }); };
    DisplayNameIndex index;
    record_channel_display_names(index, "Sky Sports 1 HD", "ss1.uk");
    EXPECT_EQ(index.at("skysports1hd"), "ss1.uk");

    EXPECT_EQ(lookup_epg_channel(build(), "ss1.uk"), nullptr);
    auto merged = merge_display_name_index(build(), index);
    ASSERT_NE(lookup_epg_channel(merged, "ss1.uk"), nullptr);
    EXPECT_EQ(*lookup_epg_channel(merged, "ss1.uk"), (StreamIds { "s1" }));

    // The later channel carrying a name wins.
    record_channel_display_names(index, "Sky Sports 1 HD", "later.uk");
    auto remerged = merge_display_name_index(build(), index);
    ASSERT_NE(lookup_epg_channel(remerged, "later.uk"), nullptr);
}

}
}

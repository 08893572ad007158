/*
 * Checks how XMLTV times become UTC text that sorts in time order. A guide time first turns into
 * ISO text with its offset, then into UTC with milliseconds; a strict form of the second step
 * gives no value where the lenient one returns its input unchanged. A shortcut converts the full
 * compact form in one go and must agree with the two steps.
 */
#include "epg_streaming/xmltv_time.h"

#include <gtest/gtest.h>

namespace kemra::epg_streaming {
namespace {

TEST(XmltvTime, ToIso)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    // An offset needs a sign and four digits, with or without a blank before it; +02 alone is
    // ignored and the time is read as UTC. The ISO row shows cutting by position: the first 14
    // characters are split as 4, 2, 2, 2, 2, 2 whatever they hold. The accented literal is written
    // in two parts because the digits after it would otherwise belong to the hex escape.
    const Case cases[] = {
        { "20240501180000 +0200", "2024-05-01T18:00:00+02:00" },
        { "20240501180000", "2024-05-01T18:00:00Z" },
        { "20240501180000 CEST", "2024-05-01T18:00:00+02:00" },
        { "20240501180000 +02", "2024-05-01T18:00:00Z" },
        { "  20240501180000-0800  ", "2024-05-01T18:00:00-08:00" },
        { "20240501180000 +0530 trailing", "2024-05-01T18:00:00+05:30" },
        { "20240501180000 x+02 -0100", "2024-05-01T18:00:00Z" }, // only the first sign counts
        { "", "" },
        { "   ", "" },
        { "2024-05-01T18:00:00+02:00", "2024--0-5-T01:T1:8:Z" }, // ISO text is re-cut
        { "2024050118\xC3\xA9" "000 +0200", "2024050118\xC3\xA9" "000 +0200" }, // no character is cut
        // Shortened forms take zeros for what they leave out.
        { "202405011830", "2024-05-01T18:30:00Z" },
        { "202405011830 +0200", "2024-05-01T18:30:00+02:00" },
        { "202405011830+0200", "2024-05-01T18:30:00+02:00" },
        { "200007281733 BST", "2000-07-28T17:33:00+01:00" },
        { "2024050118", "2024-05-01T18:00:00Z" },
        { "2024050118 -0500", "2024-05-01T18:00:00-05:00" },
        { "20240501", "2024-05-01T00:00:00Z" },
        { "20240501 JST", "2024-05-01T00:00:00+09:00" },
        // Other lengths are not forms of the time and pass as before.
        { "2024050118300", "2024050118300" },
        { "202405011", "202405011" },
        { "20240501x", "20240501x" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmltv_time_to_iso(c.input), c.expected) << c.input;
}

TEST(XmltvTime, ZoneNames)
{
    struct Case {
        const char* zone;
        const char* offset;
    };
    // Names match without regard to case, as the last entry shows. CST is taken as the North
    // American zone, six hours behind UTC.
    const Case known[] = {
        { "UTC", "Z" }, { "GMT", "Z" }, { "Z", "Z" }, { "BST", "+01:00" }, { "WET", "Z" }, { "WEST", "+01:00" },
        { "CET", "+01:00" }, { "CEST", "+02:00" }, { "EET", "+02:00" }, { "EEST", "+03:00" }, { "MSK", "+03:00" },
        { "EST", "-05:00" }, { "EDT", "-04:00" }, { "CST", "-06:00" }, { "CDT", "-05:00" }, { "MST", "-07:00" },
        { "MDT", "-06:00" }, { "PST", "-08:00" }, { "PDT", "-07:00" }, { "AEST", "+10:00" }, { "AEDT", "+11:00" },
        { "JST", "+09:00" }, { "cet", "+01:00" },
    };
    for (const auto& c : known) {
        auto read = read_xmltv_time(std::string("20240501180000 ") + c.zone);
        EXPECT_EQ(read.iso, std::string("2024-05-01T18:00:00") + c.offset) << c.zone;
        EXPECT_TRUE(read.unknown_zone.empty()) << c.zone;
    }

    // Names shared by several zones, and names not known at all, are read as
    // UTC and reported, as they stand in the value.
    for (const char* zone : { "IST", "CAT", "Europe/Berlin", "12" }) {
        // Uses the 12-digit form with blanks around it, so the reported zone must be the bare
        // name.
        std::string value = std::string("  202405011800 ") + zone + " ";
        auto read = read_xmltv_time(value);
        EXPECT_EQ(read.iso, "2024-05-01T18:00:00Z") << zone;
        EXPECT_EQ(read.unknown_zone, zone);
    }
    // An offset, even a broken one, is not a zone name.
    EXPECT_TRUE(read_xmltv_time("20240501180000 +02").unknown_zone.empty());
    EXPECT_TRUE(read_xmltv_time("20240501180000").unknown_zone.empty());
}

TEST(XmltvTime, ToUtc)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    // What cannot be read comes back unchanged, such as 30 February or hour 24. An offset may
    // carry the time into another day, month or year: 23:30 -01:00 on 31 December is 00:30 on 1
    // January.
    const Case cases[] = {
        { "2024-05-01T18:00:00+02:00", "2024-05-01T16:00:00.000Z" },
        { "2024-05-01T18:00:00Z", "2024-05-01T18:00:00.000Z" },
        { "2024-12-31T23:30:00-01:00", "2025-01-01T00:30:00.000Z" },
        { "2024-05-01T18:00:00+0200", "2024-05-01T16:00:00.000Z" },
        { "2024-05-01T18:00:00.1234Z", "2024-05-01T18:00:00.123Z" },
        { "2024-03-01T00:30:00+01:00", "2024-02-29T23:30:00.000Z" },
        { "", "" },
        { "20240501180000", "20240501180000" },
        { "2024-05-01T18:00: +Z", "2024-05-01T18:00: +Z" },
        { "2024-02-30T18:00:00Z", "2024-02-30T18:00:00Z" },
        { "2024-05-01T24:00:00Z", "2024-05-01T24:00:00Z" },
        { "not-a-time", "not-a-time" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(iso_time_to_utc(c.input), c.expected) << c.input;

    EXPECT_EQ(iso_time_to_utc(xmltv_time_to_iso("20240501180000 +0200")), "2024-05-01T16:00:00.000Z");
}

TEST(XmltvTime, BothStepsGiveSortableTimesOrNothing)
{
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    };
    // Text sorts by time only with a four-digit year, so a shift past 9999 or below 0000 gives no
    // value. On the first day of year 0, 00:30 +0100 falls into the year before, while 01:30 +0100
    // becomes 00:30 and stays. ISO input fails here because the first step has cut it by position.
    const Case cases[] = {
        { "200202240000 +0100", "2002-02-23T23:00:00.000Z" },
        { "20020224 +0100", "2002-02-23T23:00:00.000Z" },
        { "200202240000 CET", "2002-02-23T23:00:00.000Z" },
        { "20240501180000 PDT", "2024-05-02T01:00:00.000Z" },
        { "20240501180000 IST", "2024-05-01T18:00:00.000Z" },
        { "99991231233000 -0100", std::nullopt }, // the year 10000
        { "00000101003000 +0100", std::nullopt }, // the year -1
        { "00000101013000 +0100", "0000-01-01T00:30:00.000Z" },
        { "20240230180000", std::nullopt },
        { "2024AB01180000", std::nullopt },
        { "202405011", std::nullopt },
        { "2024-05-01T18:00:00+02:00", std::nullopt },
        { "", std::nullopt },
        { "soon", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(iso_time_to_sortable_utc(xmltv_time_to_iso(c.input)), c.expected) << c.input;
}

TEST(XmltvTime, CompactFormsGiveWhatBothStepsGive)
{
    // All have digits in the right places, but some values are impossible, such as month 13 or
    // hour 24. The expected result comes from the two steps and not from a fixed table, so a
    // change to only one of the paths shows up here.
    const char* compact[] = {
        "20240501180000 +0200", "20240501180000", "20240501180000 -0800", "20241231233000 -0100",
        "20240301003000 +0100", "20240229120000 +0000", "20230229120000 +0000", "20240230180000",
        "20241301180000", "20240001180000", "20240500180000", "20240501240000", "20240501186000",
        "20240501180060", "20240501180000 +2400", "20240501180000 +0060", "20240501180000 +2359",
        "99991231233000 -0100", "00000101003000 +0100", "00000101013000 +0100",
    };
    for (const char* input : compact) {
        std::string out = "kept";
        auto expected = iso_time_to_sortable_utc(xmltv_time_to_iso(input));
        auto read = compact_xmltv_time_to_sortable_utc(input, out);
        // Unreadable is a final answer: the form was recognised but holds no usable time, and both
        // steps would give none either.
        EXPECT_EQ(read, expected ? CompactTime::Converted : CompactTime::Unreadable) << input;
        if (expected) {
            EXPECT_EQ(out, *expected) << input;
        }
    }
    // Everything else takes both steps.
    const char* other[] = { "", "2024050118", "202405011800 +0200", " 20240501180000", "20240501180000 CEST",
        "20240501180000+0200", "20240501180000 +02ab", "2024AB01180000", "20240501180000 +020", "20240501180000  +0200" };
    // Each input misses the exact form of 14 digits, alone or followed by one blank, a sign and
    // four digits. Letters in the date therefore give Other and not Unreadable. The output must
    // stay untouched, so a caller can go on with both steps.
    for (const char* input : other) {
        std::string out = "kept";
        EXPECT_EQ(compact_xmltv_time_to_sortable_utc(input, out), CompactTime::Other) << input;
        EXPECT_EQ(out, "kept") << input;
    }
}

}
}

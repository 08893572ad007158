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
    const Case cases[] = {
        { "20240501180000 +0200", "2024-05-01T18:00:00+02:00" },
        { "20240501180000", "2024-05-01T18:00:00Z" },
        { "20240501180000 CEST", "2024-05-01T18:00:00Z" },
        { "20240501180000 +02", "2024-05-01T18:00:00Z" },
        { "  20240501180000-0800  ", "2024-05-01T18:00:00-08:00" },
        { "20240501180000 +0530 trailing", "2024-05-01T18:00:00+05:30" },
        { "20240501180000 x+02 -0100", "2024-05-01T18:00:00Z" }, // only the first sign counts
        { "", "" },
        { "   ", "" },
        { "202405011800", "202405011800" },
        { "202405011800 +0200", "2024-05-01T18:00: +Z" }, // 12 digits: cut at the wrong places
        { "2024-05-01T18:00:00+02:00", "2024--0-5-T01:T1:8:Z" }, // ISO text is re-cut
        { "2024050118\xC3\xA9" "000 +0200", "2024050118\xC3\xA9" "000 +0200" }, // no character is cut
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmltv_time_to_iso(c.input), c.expected) << c.input;
}

TEST(XmltvTime, ToUtc)
{
    struct Case {
        const char* input;
        const char* expected;
    };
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

}
}

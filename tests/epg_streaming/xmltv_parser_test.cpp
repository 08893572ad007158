/*
 * Feeds whole XMLTV guides, written inline or read from fixtures, through the single-source and
 * the multi-source parser, and checks what reaches the callbacks and what the returned totals say.
 * Guide bytes come from a memory source, in one test through a gzip layer on top of it. Channel
 * mappings become a lookup that decides which streams get a copy of a programme. Helpers collect
 * the delivered batches and reduce them to plain rows, so a test can compare one list with the
 * expected one.
 */
#include "epg_streaming/xmltv_parser.h"

#include "core/log.h"
#include "db_support/test_database.h"
#include "epg_test_support.h"
#include "epg_streaming/guide_encoding.h"
#include "epg_streaming/gzip_source.h"
#include "fakes/gzip.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace kemra::epg_streaming {
namespace {

// Everything one parse hands back: the returned totals, and what the two callbacks received, in
// call order. Batches stay separate so that tests can check where they were split.
struct Parsed {
    XmltvParseResult result;
    std::vector<ProgramBatch> batches;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;

    // Joins the batches in delivery order. Each call builds a new vector, so keep the result in a
    // local before holding a reference into it.
    std::vector<ParsedProgram> programs() const
    {
        std::vector<ParsedProgram> all;
        for (const auto& batch : batches) {
            for (const auto& program : batch)
                all.emplace_back(program);
        }
        return all;
    }
};

// Runs one guide through the single-source parser with a sink that accepts every batch. A mapping
// is written as guide channel, stream id and display name, and the same guide channel may appear
// several times to feed several streams. The advanced flag turns on matching by display name, and
// max_read limits the bytes per read.
Parsed parse(const std::string& xml, std::vector<ChannelMapping> mappings, bool advanced = false,
    std::size_t max_read = SIZE_MAX)
{
    Parsed out;
    MemorySource source(xml, max_read);
    BatchSink sink = [&](ProgramBatch&& batch) {
        out.batches.push_back(std::move(batch));
        return true;
    };
    ParseProgressCallback progress = [&](std::uint64_t parsed, std::uint64_t matched) {
        out.progress.emplace_back(parsed, matched);
    };
    out.result = parse_xmltv_stream(source, build_channel_lookup(std::move(mappings)), advanced, sink, progress);
    return out;
}

// The text is plain ASCII despite the declared encoding, so it exercises structure and not
// decoding. The entity value in the DOCTYPE and the tags in the comment look like markup but must
// neither be counted nor disturb the nesting.
const std::string LATIN1_GUIDE = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<!DOCTYPE tv SYSTEM "xmltv.dtd" [ <!ENTITY bad "<programme>"> ]>
<!-- a comment with -- dashes, <tags> & ampersands -->
<tv generator-info-name="x">
  <channel id="bbc1.uk">
    <display-name lang="en">  BBC One  </display-name>
    <display-name>BBC 1</display-name>
    <icon src="http://img/bbc1.png?a=1&amp;b=2"/>
  </channel>
  <channel id="blank.uk"><display-name>   </display-name></channel>
  <channel><display-name>No id</display-name></channel>
  <channel id="three.uk"><display-name>Three</display-name><icon src="one.png"></icon><icon src="two.png"/></channel>
  <programme start="20240501180000 +0200" stop="20240501190000 +0200" channel="bbc1.uk">
    <title lang="en">News &amp; Weather</title>
    <title lang="de">Nachrichten</title>
    <sub-title>Part &#49;&#x32;</sub-title>
    <desc><![CDATA[  <b>Bold</b> &amp; raw  ]]></desc>
    <category>News</category>
  </programme>
  <programme start="20240501190000 +0000" stop="20240501200000 +0000" channel="bbc1.uk">
    <title>Caf&eacute;</title>
  </programme>
  <programme start="20240501200000" stop="20240501210000" channel="three.uk"><title>Shared</title></programme>
  <programme start="20240501210000" stop="20240501220000" channel="bbc1.uk"/>
  <programme start="20240501210000" stop="20240501220000"><title>No channel</title></programme>
  <programme start="20240501210000" stop="20240501220000" channel="nowhere"><title>Unmatched</title></programme>
  <programme start="20240501210000" stop="20240501220000" channel="nowhere"><title>Unmatched again</title></programme>
  <programme start="20240501220000 +0100" channel="bbc1.uk"><title>a</title><sub-title>b</sub-title><title>c</title></programme>
</tv>
)";

// The mappings list the streams of three.uk as t3, t1, t2, so the sorted copies checked below
// cannot simply follow the mapping order. Of the eight programme elements seven count. Four of
// them match, three on bbc1.uk and one on three.uk, which gives 3 + 3 = 6 copies.
TEST(XmltvParser, GuideFixtureAtEveryReadSize)
{
    for (std::size_t max_read : { std::size_t { 1 }, std::size_t { 7 }, std::size_t { 4096 }, SIZE_MAX }) {
        SCOPED_TRACE(max_read);
        auto parsed = parse(LATIN1_GUIDE,
            { { "bbc1.uk", "s-bbc", "BBC One" }, { "three.uk", "t3", "" }, { "three.uk", "t1", "" },
                { "three.uk", "t2", "" } },
            false, max_read);
        const auto& result = parsed.result;
        EXPECT_TRUE(result.complete);
        EXPECT_FALSE(result.xml_error);

        // One channel has only a blank name and another has no id; neither is kept. Of several
        // names or icons the first one stays, unlike titles, where the last one wins.
        ASSERT_EQ(result.channels.size(), 2u);
        EXPECT_EQ(result.channels[0].id, "bbc1.uk");
        EXPECT_EQ(result.channels[0].display_name, "BBC One");
        EXPECT_EQ(result.channels[0].icon_url, "http://img/bbc1.png?a=1&b=2");
        EXPECT_EQ(result.channels[1].id, "three.uk");
        EXPECT_EQ(result.channels[1].icon_url, "one.png");

        EXPECT_EQ(result.total_programs, 7u);   // the self-closing one is not a programme
        EXPECT_EQ(result.matched_programs, 4u);
        EXPECT_EQ(result.unmatched_channels, 2u); // "" and "nowhere"
        // Counts streams, not guide channels: s-bbc, t1, t2 and t3 make four, though only two
        // guide channels matched.
        EXPECT_EQ(result.matched_channels, 4u);

        auto programs = parsed.programs();
        ASSERT_EQ(programs.size(), 6u);
        EXPECT_EQ(programs[0].stream_id, "s-bbc");
        EXPECT_EQ(programs[0].title, "Nachrichten"); // the last title wins
        // Character references are decoded: decimal 49 is the digit 1 and hexadecimal 32 is the
        // digit 2.
        EXPECT_EQ(programs[0].subtitle, "Part 12");
        // Inside CDATA nothing is decoded or trimmed, so the ampersand reference and the outer
        // blanks stay.
        EXPECT_EQ(programs[0].description, "  <b>Bold</b> &amp; raw  ");
        EXPECT_EQ(programs[0].start, "2024-05-01T16:00:00.000Z");
        EXPECT_EQ(programs[0].end, "2024-05-01T17:00:00.000Z");
        EXPECT_EQ(programs[1].title, ""); // an entity XML does not define drops the text
        EXPECT_FALSE(programs[1].subtitle);
        EXPECT_FALSE(programs[1].description);
        // One programme, three streams: copies in byte order of the stream ids.
        EXPECT_EQ(programs[2].stream_id, "t1");
        EXPECT_EQ(programs[3].stream_id, "t2");
        EXPECT_EQ(programs[4].stream_id, "t3");
        // A time without an offset is read as UTC, so 20:00 stays 20:00.
        EXPECT_EQ(programs[4].start, "2024-05-01T20:00:00.000Z");
        EXPECT_EQ(programs[5].title, "c");
        EXPECT_EQ(programs[5].subtitle, "b");
        // This programme has no stop, and no later one on bbc1.uk can supply an end, so the end
        // stays empty.
        EXPECT_EQ(programs[5].end, "");
    }
}

// Each tail is added to a head with one finished channel and one finished programme. What was
// closed before the break must be delivered and the half-read programme Two must not, so each case
// expects exactly one programme.
TEST(XmltvParser, BrokenGuidesKeepWhatCameBefore)
{
    const std::string head = R"(<tv><channel id="a"><display-name>A</display-name></channel>
<programme start="20240501180000" stop="20240501190000" channel="a"><title>One</title></programme>
)";
    struct Case {
        const char* name;
        std::string tail;
        // False marks the row whose root had already closed. The check below expects an xml_error
        // there as well, so all five rows report one; what sets that row apart is that the result
        // is still complete.
        bool has_error;
    };
    const Case cases[] = {
        { "mismatched close", "<programme channel=\"a\"><title>Two</desc></programme></tv>", true },
        { "unmatched close", "</tv></tv>", false },
        { "cut inside a programme", "<programme channel=\"a\"><title>Two</title>", true },
        { "cut inside a tag", "<programme channel=\"a\"><title>Two</title></progr", true },
        { "no root close", "", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse(head + c.tail, { { "a", "s", "" } });
        EXPECT_EQ(parsed.programs().size(), 1u);
        EXPECT_EQ(parsed.programs()[0].title, "One");
        EXPECT_EQ(parsed.result.channels.size(), 1u);
        EXPECT_EQ(parsed.result.xml_error.has_value(), c.has_error || std::string(c.name) == "unmatched close");
        // An error after the root closed concerns trailing bytes only.
        EXPECT_EQ(parsed.result.complete, std::string(c.name) == "unmatched close");
    }
}

// Builds a guide whose programmes all share the same hour, title and channel. Each carries its own
// stop, so none needs a later one to supply its end.
std::string programmes(std::size_t count, const char* channel = "a")
{
    std::string xml = "<tv>";
    for (std::size_t i = 0; i < count; ++i) {
        xml += "<programme start=\"20240501180000 +0000\" stop=\"20240501190000 +0000\" channel=\"";
        xml += channel;
        xml += "\"><title>T</title></programme>\n";
    }
    return xml + "</tv>";
}

// A batch is measured in copies, not programmes: 12,500 programmes for two streams fill exactly
// one batch of 25,000. With 250,001 programmes on one stream, ten batches are full and the
// eleventh holds the one left over.
TEST(XmltvParser, BatchesOf25000AndProgressEvery125000)
{
    auto exact = parse(programmes(25'000), { { "a", "s", "" } });
    ASSERT_EQ(exact.batches.size(), 1u); // the last batch is empty and not delivered
    EXPECT_EQ(exact.batches[0].size(), 25'000u);

    auto copies = parse(programmes(12'500), { { "a", "s1", "" }, { "a", "s2", "" } });
    ASSERT_EQ(copies.batches.size(), 1u);
    EXPECT_EQ(copies.result.matched_programs, 12'500u);

    auto large = parse(programmes(250'001), { { "a", "s", "" } });
    ASSERT_EQ(large.batches.size(), 11u);
    EXPECT_EQ(large.batches.back().size(), 1u);
    // Progress is reported at each multiple of 125,000 programmes; programme 250,001 causes no
    // further call at the end.
    EXPECT_EQ(large.progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>> { { 125'000, 125'000 },
                                  { 250'000, 250'000 } }));

    // Channels are returned even when the guide has no programme, and the sink is then not called.
    auto none = parse(R"(<tv><channel id="a"><display-name>A</display-name></channel></tv>)", { { "a", "s", "" } });
    EXPECT_TRUE(none.batches.empty());
    EXPECT_EQ(none.result.total_programs, 0u);
    EXPECT_EQ(none.result.channels.size(), 1u);
}

TEST(XmltvParser, RefusedBatchStopsThePass)
{
    MemorySource source(programmes(60'000));
    int calls = 0;
    // The first call returns false and later ones would return true, so a parser that went on
    // after the refusal would show up in the call count and the total. The pass ends at programme
    // 25,000 of 60,000, when the first batch is full.
    BatchSink sink = [&](ProgramBatch&&) { return ++calls > 1 ? true : false; };
    auto result = parse_xmltv_stream(source, build_channel_lookup({ { "a", "s", "" } }), false, sink, {});
    EXPECT_TRUE(result.sink_refused);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.total_programs, 25'000u);
    EXPECT_EQ(calls, 1); // the final batch is empty
}

// The mapped ids skysp1 and late differ from the guide's ss1.uk and late.uk, so only display names
// can match. Late Channel is declared after the first programme, too late for its name to be used,
// so B finds no stream. With advanced matching off, A finds none either.
TEST(XmltvParser, AdvancedMatchingUsesNamesSeenBeforeTheFirstProgramme)
{
    const std::string xml = R"(<tv>
<channel id="ss1.uk"><display-name>Sky Sports 1 HD</display-name></channel>
<programme start="20240501180000" stop="20240501190000" channel="ss1.uk"><title>A</title></programme>
<channel id="late.uk"><display-name>Late Channel</display-name></channel>
<programme start="20240501180000" stop="20240501190000" channel="late.uk"><title>B</title></programme>
</tv>)";
    std::vector<ChannelMapping> mappings { { "skysp1", "s1", "Sky Sports 1 HD" }, { "late", "s2", "Late Channel" } };
    auto advanced = parse(xml, mappings, true);
    ASSERT_EQ(advanced.programs().size(), 1u);
    EXPECT_EQ(advanced.programs()[0].stream_id, "s1");
    EXPECT_EQ(parse(xml, mappings, false).programs().size(), 0u);
}

TEST(XmltvParser, LongValuesAreCutAndNamespacesIgnored)
{
    // The title has 3,145,728 bytes and is cut to the limit of 1,048,576. The description has
    // 1,048,575 bytes of y plus a two-byte character, one byte over the limit. Keeping half of
    // that character would leave broken UTF-8, so it goes as a whole and 1,048,575 bytes remain.
    std::string long_title(3 << 20, 'x');
    std::string xml = "<tv><x:programme start=\"20240501180000\" stop=\"\" channel=\"a\"><x:title>" + long_title
        + "</x:title><desc>" + std::string((1 << 20) - 1, 'y') + "\xC3\xA9</desc></x:programme></tv>";
    // The smaller size spreads each value over many reads, while the larger one sets no limit;
    // both must cut at the same place.
    for (std::size_t max_read : { std::size_t { 65'536 }, SIZE_MAX }) {
        auto parsed = parse(xml, { { "a", "s", "" } }, false, max_read);
        ASSERT_EQ(parsed.programs().size(), 1u);
        EXPECT_EQ(parsed.programs()[0].title.size(), 1u << 20);
        // Cut before a split character, never inside it.
        EXPECT_EQ(parsed.programs()[0].description->size(), (1u << 20) - 1);
        EXPECT_TRUE(parsed.result.complete);
    }
}

// Gzip allows several members in a row, whose contents join into one stream. The split after 100
// bytes falls inside the first programme, right after its title, and the empty member in between
// must not be taken for the end. Reads of five bytes even break up the ten-byte gzip header.
TEST(XmltvParser, ReadsGzipMembersOneAfterAnother)
{
    using fakes::gzip;
    std::string xml = programmes(3);
    std::string split = gzip(xml.substr(0, 100)) + gzip("") + gzip(xml.substr(100));
    MemorySource compressed(split, 5);
    GzipSource source(compressed);
    auto result = parse_xmltv_stream(source, build_channel_lookup({ { "a", "s", "" } }), false,
        [](ProgramBatch&&) { return true; }, {});
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.total_programs, 3u);

    // Only the first 40 bytes of the compressed guide are left. The decompression failure reaches
    // the caller through xml_error, the same field that reports broken XML.
    MemorySource cut(gzip(xml).substr(0, 40));
    GzipSource truncated(cut);
    auto broken = parse_xmltv_stream(truncated, build_channel_lookup({}), false, [](ProgramBatch&&) { return true; }, {});
    EXPECT_FALSE(broken.complete);
    ASSERT_TRUE(broken.xml_error);
    EXPECT_NE(broken.xml_error->find("gzip stream ended unexpectedly"), std::string::npos);
}

// What a test compares of one programme copy.
struct Row {
    std::string stream_id, title, start, end;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this function through argument-dependent lookup and uses it to print readable
// rows when a comparison fails, so it has to stay in the namespace of Row.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << "{" << row.stream_id << ", " << row.title << ", " << row.start << ", " << row.end << "}";
}

// Keeps the delivery order, so a test that should not depend on that order must sort the rows
// itself.
std::vector<Row> rows(const Parsed& parsed)
{
    std::vector<Row> out;
    for (const auto& p : parsed.programs())
        out.push_back({ p.stream_id, p.title, p.start, p.end });
    return out;
}

// The lines one module logs while a test runs.
std::string programme(const char* channel, const char* start, const char* stop, const char* title)
{
    // Values go in unescaped, so callers must not pass quotes, ampersands or opening angle
    // brackets.
    std::string xml = fmt::format("<programme start=\"{}\" channel=\"{}\"", start, channel);
    // A null stop leaves the attribute out, while an empty string is not null and writes a blank
    // attribute. The parser must treat both as having no stop.
    if (stop)
        xml += fmt::format(" stop=\"{}\"", stop);
    return xml + fmt::format("><title>{}</title></programme>\n", title);
}

TEST(XmltvParser, ProgrammesWithoutAStopEndWhereTheirChannelsNextOneStarts)
{
    // The channels are interleaved, so an open end has to be closed by the next programme of its
    // own channel and not by the next one in the guide. For example, b1 passes over the unmatched
    // one and a2 and ends at 07:00 UTC, where b2 starts (08:00 +0100).
    const std::string xml = "<tv>" + programme("a", "20240501060000", nullptr, "a1")
        + programme("b", "20240501060000", "", "b1") // a blank stop is no stop
        + programme("nowhere", "20240501063000", nullptr, "unmatched")
        + programme("a", "20240501063000", nullptr, "a2")
        + programme("b", "20240501080000 +0100", "20240501090000 +0100", "b2")
        + programme("a", "20240501070000", "20240501073000", "a3")
        + programme("a", "20240501080000", nullptr, "a4")
        // Out of time order: the next one in the guide does not end it.
        + programme("c", "20240501120000", nullptr, "c1")
        + programme("c", "20240501100000", nullptr, "c2")
        + programme("c", "20240501100000", nullptr, "c2 again")
        + programme("c", "20240501110000", "20240501113000", "c3")
        + "</tv>";
    auto parsed = parse(xml, { { "a", "sa", "" }, { "b", "sb1", "" }, { "b", "sb2", "" }, { "c", "sc", "" } });
    auto sorted = rows(parsed);
    // Sorting frees the comparison from the delivery order. The title breaks the tie between c2
    // and c2 again, which share stream and start.
    std::sort(sorted.begin(), sorted.end(),
        [](const Row& x, const Row& y) { return std::tie(x.stream_id, x.start, x.title) < std::tie(y.stream_id, y.start, y.title); });
    // On channel c, c1 starts at 12:00 and its successor at 10:00, so c1 stays open. The successor
    // of c2 has the same start, which would leave c2 no length, so it stays open too. The second
    // 10:00 programme ends at 11:00, where c3 starts.
    const std::vector<Row> expected {
        { "sa", "a1", "2024-05-01T06:00:00.000Z", "2024-05-01T06:30:00.000Z" },
        { "sa", "a2", "2024-05-01T06:30:00.000Z", "2024-05-01T07:00:00.000Z" },
        { "sa", "a3", "2024-05-01T07:00:00.000Z", "2024-05-01T07:30:00.000Z" },
        { "sa", "a4", "2024-05-01T08:00:00.000Z", "" }, // the channel's last
        { "sb1", "b1", "2024-05-01T06:00:00.000Z", "2024-05-01T07:00:00.000Z" },
        { "sb1", "b2", "2024-05-01T07:00:00.000Z", "2024-05-01T08:00:00.000Z" },
        { "sb2", "b1", "2024-05-01T06:00:00.000Z", "2024-05-01T07:00:00.000Z" },
        { "sb2", "b2", "2024-05-01T07:00:00.000Z", "2024-05-01T08:00:00.000Z" },
        { "sc", "c2", "2024-05-01T10:00:00.000Z", "" },
        { "sc", "c2 again", "2024-05-01T10:00:00.000Z", "2024-05-01T11:00:00.000Z" },
        { "sc", "c3", "2024-05-01T11:00:00.000Z", "2024-05-01T11:30:00.000Z" },
        { "sc", "c1", "2024-05-01T12:00:00.000Z", "" },
    };
    EXPECT_EQ(sorted, expected);
    // The two b programmes count once each although each gives two copies, so ten programmes make
    // twelve rows.
    EXPECT_EQ(parsed.result.matched_programs, 10u);
    EXPECT_EQ(parsed.result.matched_channels, 4u);
}

TEST(XmltvParser, ChainsOfOpenEndsCrossBatches)
{
    std::string xml = "<tv>";
    for (int i = 0; i < 25'001; ++i) {
        // One programme every ten minutes: 144 a day and 4,320 in a month of 30 days, so the
        // starts keep rising and each date exists. Index 25,000 gives month 10, day 24, 14:40.
        // Skipping the 31st of a month does no harm, since the end is simply the next start.
        xml += fmt::format("<programme start=\"2024{:02}{:02}{:02}{:02}00\" channel=\"a\"><title>T</title></programme>",
            5 + i / 4320, 1 + (i / 144) % 30, (i / 6) % 24, (i % 6) * 10);
    }
    auto parsed = parse(xml + "</tv>", { { "a", "s", "" } });
    auto all = parsed.programs();
    // The chain must hold across the batch limit: programme 25,000 takes its end from the start of
    // programme 25,001, which lies in the second batch.
    ASSERT_EQ(parsed.batches.size(), 2u);
    ASSERT_EQ(all.size(), 25'001u);
    // Stops before the last row, which has no successor. ASSERT ends the test at the first broken
    // link instead of reporting thousands of them.
    for (std::size_t i = 0; i + 1 < all.size(); ++i)
        ASSERT_EQ(all[i].end, all[i + 1].start) << i;
    EXPECT_EQ(all.back().end, "");
}

TEST(XmltvParser, UnreadableTimesDropTheProgrammeAndZonesWithoutOffsetAreNamedOnce)
{
    // Has to exist before the parse, whose log lines are read at the end of the test.
    testing::CapturedLog log;
    const std::string xml = "<tv>" + programme("a", "20240501180000 IST", "20240501190000 IST", "kept, read as UTC")
        + programme("a", "20240501190000 XYZ", "20240501200000 CEST", "kept")
        + programme("a", "", "20240501200000", "blank start")
        + "<programme stop=\"20240501200000\" channel=\"a\"><title>no start</title></programme>"
        + programme("a", "2024-05-01T20:00:00+02:00", nullptr, "ISO start")
        + programme("a", "20240230180000", nullptr, "no such day")
        + programme("a", "20240501200000", "later", "bad stop")
        + programme("a", "99991231233000 -0100", nullptr, "past 9999")
        + programme("other", "soon", "later", "unmatched, not read") + "</tv>";
    // The nine programmes split into two kept, six dropped and one unmatched. The times of the
    // unmatched one are not read, so its unreadable values do not count as a drop.
    auto parsed = parse(xml, { { "a", "s", "" } });
    // An unknown zone counts as UTC and the programme is kept. The second one therefore starts at
    // 19:00 and ends at 20:00 CEST, which is 18:00 UTC; an end before the start is no reason to
    // drop it.
    const std::vector<Row> expected {
        { "s", "kept, read as UTC", "2024-05-01T18:00:00.000Z", "2024-05-01T19:00:00.000Z" },
        { "s", "kept", "2024-05-01T19:00:00.000Z", "2024-05-01T18:00:00.000Z" },
    };
    EXPECT_EQ(rows(parsed), expected);
    EXPECT_EQ(parsed.result.total_programs, 9u);
    EXPECT_EQ(parsed.result.matched_programs, 2u);
    EXPECT_EQ(parsed.result.dropped_programs, 6u);

    auto finished = log.lines_with("Parser finished");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_NE(finished[0].find("6 dropped with unreadable times"), std::string::npos) << finished[0];
    auto zones = log.lines_with("time zone");
    ASSERT_EQ(zones.size(), 1u);
    // Two times carry IST and one carries XYZ, which makes three. CEST is a known zone and is not
    // counted.
    EXPECT_NE(zones[0].find("3 programme times"), std::string::npos) << zones[0];
    EXPECT_NE(zones[0].find("IST, XYZ"), std::string::npos) << zones[0];
}

std::string fixture(const char* name)
{
    return testing::read_fixture(std::string("epg/") + name);
}

TEST(XmltvParser, GuidesInLegacyEncodingsAreDecodedAtEveryReadSize)
{
    // The expected strings are UTF-8, so each comparison also checks the conversion. Rows stand in
    // delivery order, unsorted, and must be the same when the source gives one byte at a time.
    const std::vector<Row> latin1 {
        { "s-tele5", "Journal", "2002-02-23T23:00:00.000Z", "2002-02-23T23:30:00.000Z" },
        { "s-tele5", "Météo", "2002-02-23T23:30:00.000Z", "2002-02-24T00:30:00.000Z" },
        { "s-bbc", "£1000 Quiz", "2002-02-23T19:00:00.000Z", "2002-02-23T20:00:00.000Z" },
        { "s-bbc", "News", "2002-02-23T20:00:00.000Z", "2002-02-23T21:00:00.000Z" },
        { "s-bbc", "Late", "2002-02-23T21:00:00.000Z", "2002-02-23T22:00:00.000Z" },
        { "s-tele5", "Nuit", "2002-02-24T00:30:00.000Z", "" },
    };
    const std::vector<Row> cyrillic {
        { "s-1", "Новости", "2024-05-01T15:00:00.000Z", "2024-05-01T16:00:00.000Z" },
        { "s-1", "Вечерний Ургант", "2024-05-01T16:00:00.000Z", "2024-05-01T17:00:00.000Z" },
    };
    for (std::size_t max_read : { std::size_t { 1 }, std::size_t { 7 }, SIZE_MAX }) {
        SCOPED_TRACE(max_read);
        auto western = parse(fixture("latin1_guide.xml"), { { "tele5.fr", "s-tele5", "" }, { "bbc1.uk", "s-bbc", "" } },
            false, max_read);
        EXPECT_EQ(rows(western), latin1);
        ASSERT_EQ(western.result.channels.size(), 2u);
        EXPECT_EQ(western.result.channels[0].display_name, "Télé 5");
        auto programs = western.programs();
        EXPECT_EQ(programs[0].description, "Café & crème");
        EXPECT_EQ(programs[2].subtitle, "It’s back"); // windows-1252's quote, not a control character
        EXPECT_TRUE(western.result.complete);

        auto russian = parse(fixture("windows1251_guide.xml"), { { "perviy.ru", "s-1", "" } }, false, max_read);
        EXPECT_EQ(rows(russian), cyrillic);
        ASSERT_EQ(russian.result.channels.size(), 1u);
        EXPECT_EQ(russian.result.channels[0].display_name, "Первый канал");
        EXPECT_EQ(russian.programs()[0].description, "Погода на завтра");
    }
}

TEST(XmltvParser, DeclaredEncodingsThatCannotApplyAreReadAsUtf8)
{
    auto guide = [](const std::string& head, const std::string& title) {
        return head + "<tv><programme start=\"20240501180000\" stop=\"20240501190000\" channel=\"a\"><title>" + title
            + "</title></programme></tv>";
    };
    struct Case {
        const char* name;
        std::string xml;
        const char* title;
    };
    // The pound sign is two bytes in UTF-8, and decoding them as latin-1 would give two
    // characters, so an unchanged title shows that the declaration was not applied. A byte order
    // mark outranks the declaration, and UTF-16 cannot be true of a declaration that reads as
    // ASCII. The last two rows are the opposite and do get converted: byte 81 is undefined in
    // windows-1252 and becomes U+FFFD, and the KOI8-R bytes become Cyrillic letters.
    const Case cases[] = {
        { "UTF-8", guide("<?xml version=\"1.0\" encoding='utf-8'?>", "£"), "£" },
        { "no declaration", guide("", "£"), "£" },
        { "no encoding", guide("<?xml version=\"1.0\"?>", "£"), "£" },
        { "byte order mark first", guide("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "£"), "£" },
        { "unknown to iconv", guide("<?xml version=\"1.0\" encoding=\"x-unheard-of\"?>", "£"), "£" },
        { "not an ASCII encoding", guide("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "£"), "£" },
        { "empty name", guide("<?xml version=\"1.0\" encoding=\"\"?>", "£"), "£" },
        { "latin-1, undefined byte", guide("<?xml version=\"1.0\" encoding=\"latin1\"?>", "a\x81"), "a\xEF\xBF\xBD" },
        { "KOI8-R", guide("<?xml version=\"1.0\" encoding=\"KOI8-R\"?>", "\xF0\xC5\xD2\xD7\xD9\xCA"), "Первый" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse(c.xml, { { "a", "s", "" } });
        ASSERT_EQ(parsed.programs().size(), 1u);
        EXPECT_EQ(parsed.programs()[0].title, c.title);
    }

    // Blanks around the equals sign and a line break before the declaration are accepted, with
    // either kind of quote.
    EXPECT_EQ(declared_xml_encoding("<?xml version=\"1.0\" encoding = \"windows-1251\" ?><tv/>"), "windows-1251");
    EXPECT_EQ(declared_xml_encoding("\n<?xml version='1.0' encoding='KOI8-R'?>"), "KOI8-R");
    // A stylesheet instruction only begins like a declaration, and the real declaration behind it
    // comes too late to count.
    EXPECT_FALSE(declared_xml_encoding("<?xml-stylesheet href=\"a\"?><?xml version=\"1.0\" encoding=\"CP1251\"?>"));
    // An encoding name cannot contain slashes, so this gives no value.
    EXPECT_FALSE(declared_xml_encoding("<?xml version=\"1.0\" encoding=\"../../etc\"?>"));
    EXPECT_FALSE(declared_xml_encoding("<tv encoding=\"CP1251\"/>"));
}

}
}

namespace kemra::epg_streaming {
namespace {

// What one multi-source pass produced. Batches are kept with the id of the source they were meant
// for, and the last two lists record the observer calls in order.
struct MultiParsed {
    MultiParseResult result;
    std::vector<std::pair<std::string, ProgramBatch>> batches;
    std::vector<ParsedProgram> observed;
    std::vector<std::pair<std::string, std::string>> matches;
};

// With observe set to false both observers are passed empty, which covers a pass where nobody
// listens. The sink accepts every batch, and no progress callback is given.
MultiParsed parse_multi(const std::string& xml, std::vector<MultiParseSource> sources, bool observe = true)
{
    MultiParsed out;
    MemorySource source(xml);
    MultiBatchSink sink = [&](const std::string& id, ProgramBatch&& batch) {
        out.batches.emplace_back(id, std::move(batch));
        return true;
    };
    // Copies the view into an owned programme during the call, so the test does not rely on the
    // view afterwards.
    ProgrammeObserver programmes = [&](const ProgramView& program) { out.observed.emplace_back(program); };
    MatchObserver matches = [&](const std::string& stream, const std::string& channel) {
        out.matches.emplace_back(stream, channel);
    };
    out.result = parse_xmltv_multi(source, std::move(sources), sink, {}, observe ? programmes : ProgrammeObserver {},
        observe ? matches : MatchObserver {});
    return out;
}

TEST(XmltvMultiParser, OnePassServesEverySourceWithTheSameTimeRules)
{
    const std::string xml = R"(<tv>
  <channel id="one.uk"><display-name>One</display-name></channel>
  <channel id="two.uk"><display-name>Second Channel</display-name></channel>
  <programme start="20240501180000 +0200" channel="one.uk"><title>A</title></programme>
  <programme start="20240501190000 +0200" stop="20240501200000 +0200" channel="one.uk"><title>B</title></programme>
  <programme start="20240501180000 +0000" stop="20240501190000 +0000" channel="two.uk"><title>C</title></programme>
  <programme start="20240501180000" stop="20240501190000" channel="nobody"><title>D</title></programme>
</tv>)";
    // Source a maps one channel to two streams, b mixes a display name with an id, and c uses the
    // same display name as b but leaves name matching off.
    std::vector<MultiParseSource> sources;
    sources.push_back({ "a", build_channel_lookup({ { "one.uk", "a1", "" }, { "one.uk", "a2", "" } }), false });
    // Matched by the guide's display name only when that source asks for it.
    sources.push_back({ "b", build_channel_lookup({ { "Second Channel", "b1", "" }, { "one.uk", "b2", "" } }), true });
    sources.push_back({ "c", build_channel_lookup({ { "Second Channel", "c1", "" } }), false });
    auto parsed = parse_multi(xml, std::move(sources));

    EXPECT_EQ(parsed.result.total_programs, 4u);
    // Counts programmes matched by at least one source: A, B and C. The totals per source count
    // copies instead, so source a has two programmes for two streams, 2 x 2 = 4.
    EXPECT_EQ(parsed.result.matched_programs, 3u);
    EXPECT_TRUE(parsed.result.complete);
    ASSERT_EQ(parsed.result.sources.size(), 3u);
    EXPECT_EQ(parsed.result.sources["a"].matched_programs, 4u);
    EXPECT_EQ(parsed.result.sources["a"].matched_streams.size(), 2u);
    EXPECT_EQ(parsed.result.sources["b"].matched_programs, 3u);
    // The guide has no channel with the id Second Channel, so without name matching source c gets
    // nothing.
    EXPECT_EQ(parsed.result.sources["c"].matched_programs, 0u);
    // The guide's two.uk and nobody are not mapped by this source, and still they are not listed
    // here.
    EXPECT_TRUE(parsed.result.sources["a"].unmatched_channels.empty());

    // Batches for all sources arrive through one sink, so the copies are grouped by source id
    // before comparing. The local name hides the rows function above.
    std::map<std::string, std::vector<std::string>> rows;
    for (const auto& [id, batch] : parsed.batches)
        for (const auto& p : batch)
            rows[id].push_back(fmt::format("{}|{}|{}|{}", p.stream_id, p.title, p.start, p.end));
    // The programme without a stop ends where its channel's next one starts, in every copy.
    const std::vector<std::string> a { "a1|A|2024-05-01T16:00:00.000Z|2024-05-01T17:00:00.000Z",
        "a2|A|2024-05-01T16:00:00.000Z|2024-05-01T17:00:00.000Z", "a1|B|2024-05-01T17:00:00.000Z|2024-05-01T18:00:00.000Z",
        "a2|B|2024-05-01T17:00:00.000Z|2024-05-01T18:00:00.000Z" };
    EXPECT_EQ(rows["a"], a);
    const std::vector<std::string> b { "b2|A|2024-05-01T16:00:00.000Z|2024-05-01T17:00:00.000Z",
        "b2|B|2024-05-01T17:00:00.000Z|2024-05-01T18:00:00.000Z", "b1|C|2024-05-01T18:00:00.000Z|2024-05-01T19:00:00.000Z" };
    EXPECT_EQ(rows["b"], b);
    // Asking with contains matters, because the subscript operator would create the very entry
    // whose absence is checked.
    EXPECT_FALSE(rows.contains("c"));

    // The observer sees every programme as the guide has it, offsets kept.
    ASSERT_EQ(parsed.observed.size(), 4u);
    // For the observer, stream_id holds the guide's channel id and not a mapped stream. The open
    // end is passed on empty, although the delivered copies of the same programme get one.
    EXPECT_EQ(parsed.observed[0].stream_id, "one.uk");
    EXPECT_EQ(parsed.observed[0].start, "2024-05-01T18:00:00+02:00");
    EXPECT_EQ(parsed.observed[0].end, "");
    EXPECT_EQ(parsed.observed[3].stream_id, "nobody");
    // One call per copy, repeated pairs included: four from source a and three from source b.
    ASSERT_EQ(parsed.matches.size(), 7u);
    EXPECT_EQ(parsed.matches.back(), (std::pair<std::string, std::string> { "b1", "two.uk" }));
}

TEST(XmltvMultiParser, AGuideCutShortIsNotComplete)
{
    std::vector<MultiParseSource> sources;
    sources.push_back({ "a", build_channel_lookup({ { "one.uk", "a1", "" } }), false });
    auto parsed = parse_multi(
        "<tv><programme start=\"20240501180000\" stop=\"20240501190000\" channel=\"one.uk\"><title>A</title></programme>",
        std::move(sources), false);
    // The programme itself was closed, so it counts even though the root never closes.
    EXPECT_EQ(parsed.result.sources["a"].matched_programs, 1u);
    EXPECT_FALSE(parsed.result.complete);

    std::vector<MultiParseSource> none;
    // With no source at all, the guide's channels are still collected.
    auto channels_only = parse_multi("<tv><channel id=\"x\"><display-name>X</display-name></channel></tv>", std::move(none));
    EXPECT_EQ(channels_only.result.total_programs, 0u);
    EXPECT_EQ(channels_only.result.channels.size(), 1u);
    EXPECT_TRUE(channels_only.batches.empty());
}

}
}

/*
 * Checks the way from a playlist's bytes to channel rows: decode_body picks the encoding and
 * yields UTF-8, parse_m3u finds the entries and categories, and fill_channel turns one entry into
 * one row. The tests go through it with fixture files and short inline playlists. They cover ids,
 * groups, catch-up defaults, line endings and the choice of encoding, along with input that is no
 * playlist.
 */
#include "db_support/test_database.h"
#include "sync_provider/m3u_ids.h"
#include "sync_provider/m3u_playlist.h"
#include "sync_provider/text_decode.h"

#include <gtest/gtest.h>

namespace kemra::sync_provider {
namespace {

using db_bulk_ops::BulkChannel;

// Each entry gets a fresh row, so a field that fill_channel leaves alone keeps its default and the
// tests can tell unset from set.
std::vector<BulkChannel> rows_of(const M3uPlaylist& playlist, const std::string& source = "S")
{
    std::vector<BulkChannel> rows(playlist.entries.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        playlist.fill_channel(i, source, rows[i]);
    return rows;
}

TEST(M3uPlaylist, FixtureCoversEntriesDirectivesCatchUpAndIds)
{
    // The text is kept in a named variable because the entries point into it and are read again
    // when the rows are filled.
    auto text = kemra::testing::read_fixture("sync/basic.m3u");
    auto playlist = parse_m3u(text, "S");
    auto rows = rows_of(playlist);

    EXPECT_EQ(playlist.epg_url, "http://guide.example/second.xml");
    // Categories stand in the order in which entries first use them, and display_order is that
    // index. "Uncategorized" is an ordinary category here, listed second because the fourth entry
    // is the first to need it.
    ASSERT_EQ(playlist.categories.size(), 4u);
    EXPECT_EQ(playlist.categories[0].category_id, "S_news");
    EXPECT_EQ(playlist.categories[0].category_name, "News");
    EXPECT_EQ(playlist.categories[0].display_order, 0);
    EXPECT_EQ(playlist.categories[1].category_id, "S_uncategorized");
    EXPECT_EQ(playlist.categories[1].category_name, "Uncategorized");
    EXPECT_EQ(playlist.categories[2].category_id, "S_sport--live");
    EXPECT_EQ(playlist.categories[3].category_id, "S_ümlaut-tv");
    EXPECT_FALSE(playlist.categories[0].enabled || playlist.categories[0].parent_id || playlist.categories[0].channel_count);

    auto same = djb2_base36("http://tv.example/same");
    // Three entries share the id "dup" and one URL: the first stays "S_dup", the second adds this
    // hash and the third adds "_1" after the hash. Entries without an id begin with the hash of
    // their URL, so the first repeat there already takes the counter.
    auto dup = djb2_base36("http://tv.example/dup.m3u8");
    struct Expected {
        std::string id;
        std::string name;
        std::string category;
        std::optional<int> number;
    };
    const std::vector<Expected> expected = {
        { "S_bbc1.uk", "BBC One", "S_news", std::nullopt },
        { "S_nocomma.uk", "Channel 2", "S_news", std::nullopt },
        { "S_url_" + djb2_base36("http://tv.example/named.m3u8"), "Named By Attribute", "S_news", std::nullopt },
        { "S_second", "Second wins", "S_uncategorized", 12 },
        { "S_url_" + djb2_base36("http://tv.example/days0.m3u8"), "Days zero", "S_uncategorized", 12 },
        { "S_url_" + djb2_base36("http://tv.example/shift.m3u8"), "Shifted", "S_sport--live", -3 },
        { "S_url_" + djb2_base36("http://tv.example/sky.m3u8"), "Sky News", "S_uncategorized", std::nullopt },
        { "S_dup", "Dup one", "S_uncategorized", std::nullopt },
        { "S_dup_" + dup, "Dup two", "S_uncategorized", std::nullopt },
        { "S_dup_" + dup + "_1", "Dup three", "S_uncategorized", std::nullopt },
        { "S_url_" + same, "No id two", "S_uncategorized", std::nullopt },
        { "S_url_" + same + "_1", "No id three", "S_uncategorized", std::nullopt },
        { "S_xc", "Xtream live", "S_uncategorized", std::nullopt },
        { "S___", "Cyrillic id", "S_ümlaut-tv", std::nullopt },
    };
    // The loop reads both lists with one index, so a difference in size has to end the test here.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rows[i].stream_id, expected[i].id);
        EXPECT_EQ(rows[i].name, expected[i].name);
        // The field is JSON text and is compared as text, for example ["S_news"], so extra spaces
        // in it would fail.
        EXPECT_EQ(rows[i].category_ids, "[\"" + expected[i].category + "\"]");
        EXPECT_EQ(rows[i].channel_num, expected[i].number);
        EXPECT_EQ(rows[i].provider_order, static_cast<int>(i));
        EXPECT_EQ(rows[i].stream_type, "live");
        EXPECT_EQ(rows[i].live, 1);
        EXPECT_EQ(rows[i].tv_archive, 1); // the header's defaults give every entry catch-up
    }
    EXPECT_EQ(rows[0].stream_icon, "http://logo.example/bbc1.png");
    EXPECT_EQ(rows[0].epg_channel_id, "bbc1.uk");
    EXPECT_EQ(rows[0].direct_url, "http://tv.example/bbc1.m3u8");
    EXPECT_EQ(rows[0].catchup_type, "append");
    EXPECT_EQ(rows[0].catchup_days, 7);
    EXPECT_FALSE(rows[0].catchup_source || rows[0].xtream_stream_id || rows[0].is_favorite || rows[0].enabled);
    EXPECT_EQ(rows[1].stream_icon, ""); // empty, not NULL
    EXPECT_EQ(rows[4].catchup_days, 0);
    EXPECT_EQ(rows[5].catchup_type, "shift");
    EXPECT_EQ(rows[12].xtream_stream_id, "12345");
    EXPECT_EQ(rows[12].catchup_source, "http://tv.example/catchup/{utc}");
    EXPECT_EQ(rows[13].epg_channel_id, "Ки"); // stored as read, only the id is sanitised
}

TEST(M3uPlaylist, HeaderDefaultsAndTheirRules)
{
    struct Case {
        std::string playlist;
        std::optional<std::string> type;
        std::optional<int> days;
        int archive;
    };
    // In the header, 0 days or a negative shift turns nothing on, while a shift of 2 sets the type
    // to "shift" unless "catchup" names one. Days of "x" on an entry cannot be read, so the
    // header's 3 stands. The entry's own -1 is kept and does turn the archive on. An entry's
    // "timeshift" gives the type "shift" even when its value is no number, and the last case works
    // without an #EXTM3U line.
    const Case cases[] = {
        { "#EXTM3U\n#EXTINF:-1,A\nhttp://a\n", std::nullopt, std::nullopt, 0 },
        { "#EXTM3U catchup-days=\"0\"\n#EXTINF:-1,A\nhttp://a\n", std::nullopt, std::nullopt, 0 },
        { "#EXTM3U tvg-shift=\"-2\"\n#EXTINF:-1,A\nhttp://a\n", std::nullopt, std::nullopt, 0 },
        { "#EXTM3U tvg-shift=\"2\"\n#EXTINF:-1,A\nhttp://a\n", "shift", std::nullopt, 1 },
        { "#EXTM3U catchup=\"default\" tvg-shift=\"2\"\n#EXTINF:-1,A\nhttp://a\n", "default", std::nullopt, 1 },
        { "#EXTM3U catchup-days=\"3\"\n#EXTINF:-1 catchup-days=\"x\",A\nhttp://a\n", std::nullopt, 3, 1 },
        { "#EXTM3U\n#EXTINF:-1 catchup-days=\"-1\",A\nhttp://a\n", std::nullopt, -1, 1 },
        { "#EXTINF:-1 timeshift=\"x\",A\nhttp://a\n", "shift", std::nullopt, 1 },
    };
    for (const auto& c : cases) {
        auto playlist = parse_m3u(c.playlist, "S");
        auto rows = rows_of(playlist);
        // An assertion rather than an expectation, because rows[0] is read next and would not
        // exist in an empty list.
        ASSERT_EQ(rows.size(), 1u) << c.playlist;
        EXPECT_EQ(rows[0].catchup_type, c.type) << c.playlist;
        EXPECT_EQ(rows[0].catchup_days, c.days) << c.playlist;
        EXPECT_EQ(rows[0].tv_archive, c.archive) << c.playlist;
    }
}

TEST(M3uPlaylist, LineEndingsMarksAndCharsets)
{
    // The two fixtures must give the same entries although their line ends differ, so a stray
    // carriage return in an id or URL would fail the comparisons below.
    for (const char* fixture : { "sync/bom_crlf.m3u", "sync/bare_cr.m3u" }) {
        auto decoded = decode_body(kemra::testing::read_fixture(fixture), std::nullopt);
        auto playlist = parse_m3u(decoded.text, "S");
        ASSERT_EQ(playlist.entries.size(), 2u) << fixture;
        EXPECT_TRUE(playlist.has_playlist_lines);
        auto rows = rows_of(playlist);
        EXPECT_EQ(rows[0].stream_id, "S_a") << fixture;
        EXPECT_EQ(rows[1].direct_url, "http://tv.example/b") << fixture;
        EXPECT_EQ(rows[1].tv_archive, 0);
    }

    // These bytes are decoded twice, once with the right charset and once with an unknown one, so
    // they must not be moved into the first call.
    auto cp1251 = kemra::testing::read_fixture("sync/windows1251.m3u");
    auto decoded = decode_body(cp1251, "text/plain; charset=windows-1251");
    auto playlist = parse_m3u(decoded.text, "S");
    ASSERT_EQ(playlist.entries.size(), 1u);
    EXPECT_EQ(rows_of(playlist)[0].name, "Первый канал");
    EXPECT_EQ(playlist.categories[0].category_id, "S_новости");
    // A charset that names no encoding is UTF-8: the bytes are replaced, never fatal.
    auto as_utf8 = decode_body(cp1251, "text/plain; charset=no-such");
    EXPECT_NE(as_utf8.text.find("\xEF\xBF\xBD"), std::string_view::npos);
    // An unknown charset still counts as a declared one: the detector is not asked, and
    // detected_encoding stays empty even though the bytes are not valid UTF-8.
    EXPECT_FALSE(as_utf8.detected_encoding);
    EXPECT_EQ(parse_m3u(as_utf8.text, "S").entries.size(), 1u);
}

TEST(M3uPlaylist, LegacyPlaylistsWithoutCharsetAreDetected)
{
    const std::vector<std::string> cyrillic_names = { "Первый канал", "Россия 24", "Матч ТВ", "Карусель", "Дом кино Премиум", "Муз-ТВ" };
    const std::vector<std::string> cyrillic_groups = { "Новости", "Спорт", "Детские", "Кино", "Музыка" };
    struct Case {
        const char* fixture;
        std::string encoding;
        std::vector<std::string> names;
        std::vector<std::string> groups;
    };
    // Three fixtures share one list of Cyrillic names. Reading windows-1251 bytes as KOI8-R still
    // gives Cyrillic letters, so comparing the exact names is what shows that the right encoding
    // was picked.
    const Case cases[] = {
        { "sync/cyrillic_cp1251.m3u", "windows-1251", cyrillic_names, cyrillic_groups },
        { "sync/cyrillic_koi8r.m3u", "KOI8-R", cyrillic_names, cyrillic_groups },
        { "sync/cyrillic_ibm855.m3u", "IBM855", cyrillic_names, cyrillic_groups }, // known to iconv only
        { "sync/western_cp1252.m3u", "windows-1252",
            { "TF1 Séries Films", "France 2", "France 3 Côte d’Azur", "Arte – Cinéma", "Ushuaïa TV", "L’Équipe", "Gulli Télé" },
            { "Généralistes", "Régions", "Découverte", "Sport", "Jeunesse" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // No Content-Type and one without a charset parameter must both leave the choice to the
        // detector.
        for (std::optional<std::string_view> type : { std::optional<std::string_view>(), std::optional<std::string_view>("audio/x-mpegurl") }) {
            auto decoded = decode_body(kemra::testing::read_fixture(c.fixture), type);
            EXPECT_EQ(decoded.detected_encoding, c.encoding);
            auto playlist = parse_m3u(decoded.text, "S");
            std::vector<std::string> names;
            for (const auto& row : rows_of(playlist))
                names.push_back(row.name);
            EXPECT_EQ(names, c.names);
            std::vector<std::string> groups;
            for (const auto& category : playlist.categories)
                groups.push_back(category.category_name);
            EXPECT_EQ(groups, c.groups); // one category per group title, none merged
        }
    }
}

TEST(M3uPlaylist, ExtgrpGroupsEntriesWithoutAGroupAttribute)
{
    auto playlist = parse_m3u(kemra::testing::read_fixture("sync/extgrp.m3u"), "S");
    // The order matters, as each row is compared with the pair at its index. "News" appears once,
    // so a group that stuck to later entries would show up in the "Not sticky" row. Where a group
    // attribute and a directive compete, the expected group is the attribute's.
    const std::vector<std::pair<std::string, std::string>> expected = {
        { "Between", "News" },
        { "Before", "Sport" },
        { "Not sticky", "Uncategorized" },
        { "Attribute wins", "Movies" },
        { "Not directly before", "Uncategorized" },
        { "Between beats before", "Sport" },
        { "Next entry", "Music" },
        { "Empty directive", "Uncategorized" },
        { "Lower-case directive", "Uncategorized" },
        { "Alias wins", "Movies" },
    };
    auto rows = rows_of(playlist);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].first);
        // The expected id comes from the id builder itself, so this checks which group an entry
        // lands in and leaves the spelling of ids to the tests of that builder.
        EXPECT_EQ(rows[i].category_ids, "[\"" + m3u_category_id("S", expected[i].second) + "\"]") << expected[i].first;
    }
    // The ten entries use five different groups. In order of first use they are News, Sport,
    // Uncategorized, Movies and Music, which puts Music at index 4.
    ASSERT_EQ(playlist.categories.size(), 5u);
    EXPECT_EQ(playlist.categories[4].category_name, "Music");
}

TEST(M3uPlaylist, DecodingFollowsTheEncodingStandard)
{
    struct Case {
        std::string body;
        std::optional<std::string> content_type;
        std::string text;
    };
    // Bodies with zero bytes carry their length, 6, because a plain literal would end at the first
    // zero. "b" and "caf" stand in literals of their own where they follow an escape, since b and
    // c are hex digits and would be read as part of it. A byte order mark beats the charset: the
    // second body is read as UTF-8 despite windows-1251. A cut-off sequence gives one replacement
    // mark, but C0 can never start one, so C0 AF gives two.
    const Case cases[] = {
        { "plain", std::nullopt, "plain" },
        { "\xEF\xBB\xBFwith mark", "text/plain; charset=windows-1251", "with mark" },
        { std::string("\xFF\xFEh\0i\0", 6), std::nullopt, "hi" },
        { std::string("\xFE\xFF\0h\0i", 6), "text/plain; charset=utf-8", "hi" },
        { "caf\xE9", "audio/x-mpegurl; charset=\"ISO-8859-1\"", "café" },   // latin1 is windows-1252
        { "\x80", "text/plain;charset=latin1", "€" },
        { "caf\xE9", "AUDIO/MPEGURL;Charset=  utf-8  ", "caf\xEF\xBF\xBD" },
        { "\xF0\x9F\x98", "text/plain; charset=utf-8", "\xEF\xBF\xBD" },     // one mark for a cut-off sequence
        { "a\xC0\xAF" "b", "text/plain; charset=utf-8", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b" },
        { "\xEF\xBB\xBF" "caf\xE9", std::nullopt, "caf\xEF\xBF\xBD" },            // the mark declares UTF-8
        { "x", "text/plain; charset=replacement", "\xEF\xBF\xBD" },
    };
    for (const auto& c : cases) {
        auto decoded = decode_body(c.body, c.content_type);
        EXPECT_EQ(std::string(decoded.text), c.text) << c.body;
        // Each of these bodies has a charset, a byte order mark or valid UTF-8, and any one of
        // them is enough to keep the detector out.
        EXPECT_FALSE(decoded.detected_encoding) << c.body;
    }

    // Valid UTF-8 is never handed to the detector, and keeps its bytes.
    std::string utf8 = "Первый канал";
    // The address is taken before the move and must be the same afterwards, which shows that the
    // body was not copied. The text is 23 bytes long, too long for the inline buffer of
    // libstdc++'s strings; a short one would change its address merely by being moved.
    const char* bytes = utf8.data();
    auto kept = decode_body(std::move(utf8), std::nullopt);
    EXPECT_EQ(kept.text.data(), bytes);
    EXPECT_FALSE(kept.detected_encoding);
    // A Content-Type that does not parse names no charset, so the detector decides.
    auto unreadable = decode_body(kemra::testing::read_fixture("sync/windows1251.m3u"), "text/plain; charset=koi8-r\x01");
    EXPECT_EQ(unreadable.detected_encoding, "windows-1251");
    // Bytes the detector cannot place stay UTF-8 with marks, and the warning says so.
    auto unplaced = decode_body("a\xC0\xAF" "b", std::nullopt);
    EXPECT_EQ(std::string(unplaced.text), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
    // The same bytes with a declared utf-8 charset leave this field empty in the table above. Here
    // it is set, which tells a caller that UTF-8 was a fallback and not a declaration.
    EXPECT_EQ(unplaced.detected_encoding, "UTF-8");
    // Labels are trimmed and matched in either case. A plain "utf-16" means little-endian, and an
    // unknown label gives an empty name.
    EXPECT_EQ(encoding_for_label(" Latin1 "), "windows-1252");
    EXPECT_EQ(encoding_for_label("utf-16"), "UTF-16LE");
    EXPECT_EQ(encoding_for_label("no-such"), "");
}

TEST(M3uPlaylist, EntriesSharingOneUrlGetTheIdsOfOneByOneBuilding)
{
    // Many entries with one URL, some with tvg ids that spell a numbered id
    // before it is reached: the playlist's ids are those of the plain builder.
    auto h = djb2_base36("http://u");
    std::string text = "#EXTM3U\n";
    std::vector<std::string> tvg_ids;
    for (int i = 0; i < 40; ++i) {
        // Index 0 takes "x", 1 and 2 take the hash id and its "_1", and 3 and 4 claim "_5" and
        // "_6" ahead of time. Indexes 5, 6 and 8 then use "_2", "_3" and "_4", so index 9 finds
        // the next two numbers taken and has to go on to "_7". Every seventh entry is an "x",
        // which mixes a second run of repeats into the first.
        std::string tvg = i == 3 ? "url_" + h + "_5" : i == 4 ? "url_" + h + "_6" : i % 7 == 0 ? "x" : "";
        tvg_ids.push_back(tvg);
        text += "#EXTINF:-1 tvg-id=\"" + tvg + "\",N\nhttp://u\n";
    }
    auto playlist = parse_m3u(text, "S");
    ASSERT_EQ(playlist.entries.size(), tvg_ids.size());
    // The set is carried through the loop in playlist order, since each expected id depends on all
    // the ids given out before it.
    std::unordered_set<std::string> used;
    for (std::size_t i = 0; i < tvg_ids.size(); ++i)
        EXPECT_EQ(playlist.entries[i].stream_id, m3u_channel_id("S", tvg_ids[i], "http://u", used)) << i;
}

TEST(M3uPlaylist, WhatIsNotAPlaylistIsRecognised)
{
    EXPECT_FALSE(parse_m3u(kemra::testing::read_fixture("sync/not_a_playlist.html"), "S").has_playlist_lines);
    EXPECT_FALSE(parse_m3u("", "S").has_playlist_lines);
    // A header without entries is still a playlist. has_playlist_lines is what tells an empty
    // playlist from a page of HTML, as the entry list is empty for both.
    auto header_only = parse_m3u("#EXTM3U\n", "S");
    EXPECT_TRUE(header_only.has_playlist_lines);
    EXPECT_TRUE(header_only.entries.empty());
}

}
}

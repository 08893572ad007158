/*
 * Pins down the ids that playlist and Xtream entries get, first against tables of expected values
 * and then against a stored JSON fixture. id_vectors() runs the same builders over a wider set of
 * inputs, whole playlists decoded and parsed from fixture files included. The last test compares
 * its result with the stored vectors, so a change in a builder's output fails there until the
 * fixture is rewritten.
 */
#include "db_support/test_database.h"
#include "sync_provider/m3u_ids.h"
#include "sync_provider/m3u_playlist.h"
#include "sync_provider/text_decode.h"
#include "sync_provider/xtream_records.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kemra::sync_provider {
namespace {

// The hash starts at 5381 and takes each UTF-8 byte as hash * 33 + byte, in 32 bits. Empty input
// leaves 5381, which is "45h" in base 36; "e" gives 5381 * 33 + 101 = 177674, "3t3e". "é" counts
// as the unsigned bytes 195 and 169 and gives 5866513, "3hqmp". The sign is dropped at the end, so
// "ewmjstb" and "saLZywp" share one result, and the magnitude of -2^31 needs a type wider than 32
// bits.
TEST(SyncIds, Djb2Base36)
{
    // Expected values worked out apart from this code. The last four wrap to 0,
    // -2^31, -(2^31 - 1) and 2^31 - 1.
    const std::pair<std::string, std::string> cases[] = {
        { "", "45h" },
        { "abc", "3772q3" },
        { "!!!", "375j8o" },
        { "http://tv.example/same", "4z2j0q" },
        { std::string(1, '\0'), "3t0l" },
        { "e", "3t3e" },
        { "é", "3hqmp" },
        { "glidpk", "0" },
        { "ewmjsta", "zik0zk" },
        { "ewmjstb", "zik0zj" },
        { "saLZywp", "zik0zj" },
    };
    for (const auto& [input, output] : cases)
        EXPECT_EQ(djb2_base36(input), output) << input;
}

TEST(SyncIds, AttributeReader)
{
    struct Case {
        std::string line;
        // The arrays behind these lists live as long as `cases`, because the braces initialise the
        // elements directly. A copied Case that outlived `cases` would point at dead arrays.
        std::initializer_list<std::string_view> aliases;
        std::string value;
    };
    // The rows fix these rules: a name matches whole and in either case, so "group" does not find
    // "group-title". An unquoted value ends at a space or comma, and so does an unclosed quote at
    // the comma. An empty value gives way to a later one of the same name. The order of the
    // aliases beats the order in the line, so "tvg-logo" wins over an earlier "logo". Values are
    // trimmed, and a no-break space separates attributes.
    const Case cases[] = {
        { R"(#EXTINF:-1 group-title="News, World",Name)", { "group-title" }, "News, World" },
        { R"(#EXTINF:-1 TVG-ID=x,Name)", { "tvg-id" }, "x" },
        { R"(#EXTINF:-1 tvg-idx=1,Name)", { "tvg-id" }, "" },
        { R"(#EXTINF:-1 xtvg-id="a" tvg-id-x="b",Name)", { "tvg-id" }, "" },
        { R"(#EXTINF:-1 tvg-logo=pic.png group-title="G",Name)", { "tvg-logo" }, "pic.png" },
        { R"(#EXTINF:-1 tvg-logo= group-title="G",Name)", { "tvg-logo" }, "" },
        { R"(#EXTINF:-1 tvg-name="Sky News,Sky News)", { "tvg-name" }, "Sky News" },
        { R"(#EXTINF:-1 tvg-id="" tvg-id="second",Name)", { "tvg-id" }, "second" },
        { R"(#EXTINF:-1 logo="b.png" tvg-logo="a.png",Name)", { "tvg-logo", "logo" }, "a.png" },
        { R"(#EXTINF:-1 tvg-id = 'quoted single' ,Name)", { "tvg-id" }, "quoted single" },
        { R"(#EXTINF:-1 tvg-id="  padded  ",Name)", { "tvg-id" }, "padded" },
        { "#EXTINF:-1\u00a0tvg-id=nbsp,Name", { "tvg-id" }, "nbsp" },
        { R"(#EXTINF:-1,tvg-id=after-comma)", { "tvg-id" }, "after-comma" },
        { R"(#EXTINF:-1 tvg-id=,Name)", { "tvg-id" }, "" },
        { R"(#EXTINF:-1 group-title="Sport",Name)", { "group" }, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(m3u_attr(c.line, c.aliases), c.value) << c.line;
}

TEST(SyncIds, CategoryAndChannelIds)
{
    // The title is trimmed and lower-cased, then each character that is not alphanumeric becomes
    // one hyphen, without merging: the " & " in "News & Sports" gives three. A title with nothing
    // left, such as "!!!" or "", gets "category-" and the title's hash instead, so that such
    // groups stay apart.
    const std::pair<std::string, std::string> categories[] = {
        { "News & Sports", "S_news---sports" },
        { "  Sport ", "S_sport" },
        { "Ümlaut TV", "S_ümlaut-tv" },
        { "!!!", "S_category-375j8o" },
        { "NEWS", "S_news" },
        { "Новости 24", "S_новости-24" },
        { "", "S_category-45h" },
        // Vowel signs, harakat and circled letters are Alphabetic though not
        // letters; Thai tone marks are neither.
        { "मनोरंजन", "S_मनोरंजन" },
        { "किला", "S_किला" },
        { "काला", "S_काला" },
        { "খেলাধুলা", "S_খেলাধুলা" },
        { "كُتُب", "S_كُتُب" },
        { "Ⓐ News", "S_ⓐ-news" },
        { "ข่าวกีฬา", "S_ข-าวกีฬา" },
    };
    for (const auto& [group, id] : categories)
        EXPECT_EQ(m3u_category_id("S", group), id) << group;

    // The calls share `used`, so their order decides the results. The first "x" keeps its plain
    // id, the second adds the URL's hash and the third a counter after it. An empty tvg id starts
    // from "url_" and the hash, so its first repeat goes straight to "_1". "Ки" becomes two
    // underscores, one per character and not one per byte. Each of the seven calls adds one id.
    std::unordered_set<std::string> used;
    auto h = djb2_base36("http://u");
    EXPECT_EQ(m3u_channel_id("S", "BBC One.uk", "http://a", used), "S_BBC_One.uk");
    EXPECT_EQ(m3u_channel_id("S", "x", "http://u", used), "S_x");
    EXPECT_EQ(m3u_channel_id("S", "x", "http://u", used), "S_x_" + h);
    EXPECT_EQ(m3u_channel_id("S", "x", "http://u", used), "S_x_" + h + "_1");
    EXPECT_EQ(m3u_channel_id("S", "", "abc", used), "S_url_3772q3");
    EXPECT_EQ(m3u_channel_id("S", "", "abc", used), "S_url_3772q3_1");
    EXPECT_EQ(m3u_channel_id("S", "Ки", "http://c", used), "S___");
    EXPECT_EQ(used.size(), 7u);
}

TEST(SyncIds, XtreamStreamIdFromUrl)
{
    // The number must follow "/live/" and two more segments, so "live/12345.ts" has none. In the
    // third URL the first "/live/u/p/" leads to "abc", and the search goes on to the later one and
    // finds 77. "LIVE" does not match, as case counts here.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        { "http://h:8080/live/user/pass/12345.ts", "12345" },
        { "http://h/live/12345.ts", std::nullopt },
        { "http://h/live/u/p/abc/live/u/p/77.m3u8", "77" },
        { "http://h/LIVE/u/p/5.ts", std::nullopt },
        { "http://h/live/u/p/", std::nullopt },
        { "http://h/movie/u/p/9.mkv", std::nullopt },
    };
    for (const auto& [url, id] : cases) {
        auto found = xtream_stream_id_from_url(url);
        EXPECT_EQ(found ? std::optional<std::string>(std::string(*found)) : std::nullopt, id) << url;
    }
}

// The page's id builders are proven against these vectors; the file is made
// from this code (KEMRA_WRITE_FIXTURES=1 rewrites it).
Json id_vectors()
{
    Json vectors;
    for (std::string input : { "", "abc", "!!!", "BBC One", "http://tv.example/live/u/p/1.ts", "Ümlaut", "日本語", "a b\tc", "glidpk", "ewmjsta" })
        vectors["djb2_base36"].push_back({ { "input", input }, { "output", djb2_base36(input) } });
    for (std::string group : { "News", "NEWS", "News & Sports", "  Sport ", "Ümlaut TV", "!!!", "", "Новости 24", "ΣΊΣΥΦΟΣ",
             "Straße", "İstanbul", "Kids-", "--Mixed--Case--", "Sport, Live", "日本 ドラマ", "½ Time", "Uncategorized", "मनोरंजन",
             "किला", "काला", "খেলাধুলা", "সংবাদ", "كَتَب", "كُتُب", "Ⓐ News", "ข่าวกีฬา" })
        vectors["m3u_category_id"].push_back({ { "source_id", "src-1" }, { "group_title", group }, { "output", m3u_category_id("src-1", group) } });

    struct Entry {
        const char* tvg_id;
        const char* url;
    };
    const std::vector<std::vector<Entry>> playlists = {
        { { "bbc1.uk", "http://a/1" }, { "BBC One.uk", "http://a/2" }, { "Ки", "http://a/3" }, { "", "http://a/4" } },
        { { "x", "http://u" }, { "x", "http://u" }, { "x", "http://u" }, { "", "abc" }, { "", "abc" }, { "x_3772q3", "http://v" } },
    };
    for (const auto& playlist : playlists) {
        // Each playlist starts with an empty set, since ids have to be unique within one playlist,
        // and its outputs depend on the order of the entries.
        std::unordered_set<std::string> used;
        Json entries = Json::array();
        Json outputs = Json::array();
        for (const auto& entry : playlist) {
            entries.push_back({ { "tvg_id", entry.tvg_id }, { "url", entry.url } });
            outputs.push_back(m3u_channel_id("src-1", entry.tvg_id, entry.url, used));
        }
        vectors["m3u_channel_id"].push_back({ { "source_id", "src-1" }, { "entries", entries }, { "outputs", outputs } });
    }
    for (std::string url : { "http://h:8080/live/user/pass/12345.ts", "http://h/live/12345.ts", "http://h/live/u/p/abc/live/u/p/77.m3u8",
             "http://h/live/u/p/9x.m3u8" }) {
        auto id = xtream_stream_id_from_url(url);
        vectors["xtream_stream_id_from_url"].push_back({ { "input", url }, { "output", id ? Json(std::string(*id)) : Json(nullptr) } });
    }
    // Xtream ids join the source id and the provider's id text; numbers keep their JSON form.
    XtreamReader reader;
    // The doubled braces in the format stand for single ones, so 1234 becomes [{"stream_id": 1234,
    // "name": "n"}]. Values that are neither number nor string, null and true here, have no text
    // and are stored as null.
    for (std::string json : { "1234", "\"1234\"", "12.5", "3.0", "-7", "1e3", "\"abc\"", "null", "true" }) {
        auto body = fmt::format(R"([{{"stream_id": {}, "name": "n"}}])", json);
        auto text = json_value_to_text(reader.streams(body).value().at(0).stream_id);
        vectors["xtream_stream_id_text"].push_back({ { "json", json }, { "output", text ? Json(*text) : Json(nullptr) } });
    }
    // Whole playlists as served without a charset: the page's reader must give
    // the same rows, #EXTGRP groups and detected legacy encodings included. A
    // legacy one carries the text the shell's decoder answers for it.
    for (const char* fixture : { "sync/extgrp.m3u", "sync/cyrillic_cp1251.m3u", "sync/cyrillic_koi8r.m3u", "sync/western_cp1252.m3u" }) {
        auto decoded = decode_body(kemra::testing::read_fixture(fixture), std::nullopt);
        auto playlist = parse_m3u(decoded.text, "src-1");
        Json categories = Json::array();
        for (const auto& category : playlist.categories)
            categories.push_back({ { "category_id", category.category_id }, { "category_name", category.category_name } });
        Json channels = Json::array();
        db_bulk_ops::BulkChannel row;
        for (std::size_t i = 0; i < playlist.entries.size(); ++i) {
            playlist.fill_channel(i, "src-1", row);
            // category_ids is JSON text and is parsed here so that the fixture holds an array
            // rather than a quoted string. The row is refilled on the next turn, so its values are
            // taken out now.
            channels.push_back({ { "stream_id", row.stream_id }, { "name", row.name }, { "category_ids", Json::parse(*row.category_ids) } });
        }
        Json vector = { { "fixture", fixture }, { "categories", categories }, { "channels", channels } };
        if (decoded.detected_encoding) {
            vector["detected_encoding"] = *decoded.detected_encoding;
            vector["decoded_text"] = decoded.text;
        }
        vectors["m3u_playlists"].push_back(std::move(vector));
    }
    return vectors;
}

TEST(SyncIds, VectorFixtureMatchesTheseBuilders)
{
    auto vectors = id_vectors();
    auto path = kemra::testing::fixture_path("sync_id_vectors.json");
    // The variable's presence is what counts, so even "0" rewrites the file. Writing comes before
    // reading, and in such a run the comparison just shows that the vectors survive being written
    // and parsed.
    if (std::getenv("KEMRA_WRITE_FIXTURES"))
        kemra::testing::write_text(path, vectors.dump(2) + "\n");
    auto stored = Json::parse(kemra::testing::read_fixture("sync_id_vectors.json"));
    EXPECT_EQ(stored, vectors) << "regenerate with KEMRA_WRITE_FIXTURES=1 when a builder changes on purpose";
}

}
}

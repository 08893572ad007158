/*
 * Feeds JSON text to the TVmaze record readers and compares what the writers make of the result.
 * The readers are strict and answer all or nothing: one wrong type, repeated key or missing
 * required field loses the whole text, while unknown keys are skipped. The writers put out the
 * known fields even when they were absent, with null as their value. Expected output is parsed
 * before comparing, so key order and spacing play no part.
 */
#include "tvmaze/read_records.h"
#include "tvmaze/write_records.h"

#include <gtest/gtest.h>

namespace kemra::tvmaze {
namespace {

// A single hit without the list brackets, which the test adds. The network id, _embedded and
// rating are keys the reader has to skip.
const char* const SOUND_HIT = R"({"score": 1, "show": {"id": 1, "name": "Law & Order", "status": "Running",
  "network": {"id": 4, "name": "NBC"}, "image": {"medium": "m.jpg", "original": null}, "summary": "<p>Cops</p>",
  "_embedded": {"anything": [1, 2, {"deep": true}]}, "rating": {"average": 8.1}}})";

TEST(TvmazeReading, SearchHitsReadStrictlyAndWriteEveryField)
{
    struct Case {
        std::string body;
        bool reads;
        const char* what;
    };
    // Many refused cases change one thing in the accepted hit with id 2 and name B, so a wrong
    // result points at one rule. 9223372036854775808 is 2^63, one more than a signed 64-bit id can
    // hold.
    const std::vector<Case> cases = {
        { std::string("[") + SOUND_HIT + "]", true, "a sound hit; unknown keys skipped" },
        { "[]", true, "an empty answer" },
        { R"( [ {"score": 2.5, "show": {"id": 2, "name": "B", "network": null}} ] )", true, "network null, whitespace around" },
        { R"([{"score": 2, "show": {"id": 2, "name": "B"}}])", true, "network missing" },
        { R"([{"show": {"id": 2, "name": "B"}}])", false, "score missing" },
        { R"([{"score": 1, "show": {"id": 2, "name": "B", "network": {"id": 3}}}])", false, "network without its name" },
        { R"([{"score": 1, "show": {"id": 2, "name": "B", "network": {"name": null}}}])", false, "network name null" },
        { R"([{"score": 1, "show": {"id": 2, "name": "B", "name": "C"}}])", false, "a repeated key" },
        { R"([{"score": 1, "show": {"id": 2, "name": "B", "x": 1, "x": 2}}])", false, "a repeated unknown key" },
        { R"([{"score": 1, "show": {"id": 9223372036854775808, "name": "B"}}])", false, "an id past 64 bits" },
        { R"([{"score": 1, "show": {"id": 2.0, "name": "B"}}])", false, "an id with a fraction" },
        { R"([{"score": 1, "show": {"id": 3e1, "name": "B"}}])", false, "an id with an exponent" },
        { R"([{"score": 1, "show": {"id": "2", "name": "B"}}])", false, "an id as text" },
        { R"([{"score": 1, "show": {"id": 2, "name": null}}])", false, "a required field null" },
        { R"([{"score": 1, "show": {"id": 2, "name": "B", "status": 5}}])", false, "an optional field of another type" },
        { R"([{"score": 1, "show": {"id": 2, "name": "B"}}] [])", false, "trailing content" },
        { R"({"score": 1})", false, "an object where a list belongs" },
        { "<html>busy</html>", false, "not JSON" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_show_results(c.body).has_value(), c.reads) << c.what;

    auto hits = read_show_results(std::string("[") + SOUND_HIT + "]").value();
    ASSERT_EQ(hits.size(), 1u);
    // Integers and floats of equal value compare equal here, so a match on the score proves
    // nothing about its type; the next check does that.
    EXPECT_EQ(to_json(hits), Json::parse(R"([{"score": 1.0, "show": {"id": 1, "name": "Law & Order", "status": "Running",
      "network": {"name": "NBC"}, "image": {"medium": "m.jpg", "original": null}, "summary": "<p>Cops</p>"}}])"));
    EXPECT_TRUE(to_json(hits)[0]["score"].is_number_float());
    // Missing keys are written as null, so a reader of the output finds the same keys for a bare
    // show as for a full one.
    auto bare = read_show_results(R"([{"score": 2, "show": {"id": 2, "name": "B"}}])").value();
    EXPECT_EQ(to_json(bare)[0]["show"], Json::parse(R"({"id": 2, "name": "B", "status": null, "network": null, "image": null, "summary": null})"));
}

TEST(TvmazeReading, ShowDetailsTakeBothSpellingsOfTheRenamedKeysButNotBoth)
{
    // This text and the next differ only in dvd_country, an object here and plain text there, so
    // the failure can be pinned on that field.
    auto details = read_show_details(R"({"id": 7, "name": "Show", "genres": [], "runtime": null, "averageRuntime": 44,
        "officialSite": "https://show.example", "webChannel": {"name": "Stream", "officialSite": null, "country": null},
        "dvd_country": {"code": "GB"}, "network": {}, "rating": {"average": 7}, "externals": {"imdb": "tt1", "tvrage": 3},
        "_links": {"self": {"href": "s"}, "nextepisode": null}, "updated": 1700000000})");
    // A nested record of another shape fails the read as a whole.
    EXPECT_FALSE(details);
    details = read_show_details(R"({"id": 7, "name": "Show", "genres": [], "runtime": null, "averageRuntime": 44,
        "officialSite": "https://show.example", "webChannel": {"name": "Stream", "officialSite": null, "country": null},
        "dvd_country": "GB", "network": {}, "rating": {"average": 7}, "externals": {"imdb": "tt1", "tvrage": 3},
        "_links": {"self": {"href": "s"}, "nextepisode": null}, "updated": 1700000000})");
    ASSERT_TRUE(details);
    auto written = to_json(*details);
    // The input has 13 keys, the output 23: fields that were absent are written too.
    EXPECT_EQ(written.size(), 23u);
    EXPECT_EQ(written["genres"], Json::array());
    EXPECT_EQ(written["average_runtime"], 44);
    EXPECT_EQ(written["official_site"], "https://show.example");
    EXPECT_EQ(written["web_channel"], Json::parse(R"({"id": null, "name": "Stream", "country": null, "official_site": null})"));
    EXPECT_EQ(written["dvd_country"], "GB");
    // An empty network is fine in show details and becomes a record of nulls, whereas a search hit
    // needs the network's name.
    EXPECT_EQ(written["network"], Json::parse(R"({"id": null, "name": null, "country": null, "official_site": null})"));
    EXPECT_EQ(written["rating"]["average"], 7.0);
    EXPECT_EQ(written["externals"], Json::parse(R"({"tvrage": 3, "thetvdb": null, "imdb": "tt1"})"));
    EXPECT_EQ(written["_links"], Json::parse(R"({"self": {"href": "s"}, "previousepisode": null, "nextepisode": null})"));
    EXPECT_EQ(written["runtime"], nullptr);

    // officialSite and official_site fill the same field, so having both fails the read, at the
    // top level and inside a network.
    EXPECT_FALSE(read_show_details(R"({"id": 7, "name": "S", "officialSite": "a", "official_site": "b"})"));
    EXPECT_FALSE(read_show_details(R"({"id": 7, "name": "S", "network": {"officialSite": "a", "official_site": "b"}})"));
    EXPECT_FALSE(read_show_details(R"({"id": 7, "name": "S", "genres": ["Drama", null]})"));
    // One spelling on its own is enough: average_runtime here, averageRuntime above.
    EXPECT_TRUE(read_show_details(R"({"id": 7, "name": "S", "average_runtime": 30})"));
}

TEST(TvmazeReading, EpisodeListsFailAsAWhole)
{
    auto episodes = read_episodes(R"([{"id": 1, "name": "Pilot", "season": null, "airdate": "2025-02-03", "airtime": "",
        "runtime": null, "summary": "<p>x</p>", "airstamp": "2025-02-04T01:00:00+00:00", "url": "u", "rating": {}, "image": null}])");
    ASSERT_TRUE(episodes);
    EXPECT_EQ(to_json(episodes->front()), Json::parse(R"({"id": 1, "name": "Pilot", "season": null, "number": null,
        "airdate": "2025-02-03", "airtime": "", "runtime": null, "summary": "<p>x</p>", "airstamp": "2025-02-04T01:00:00+00:00"})"));
    // The row drops the summary and keeps the empty airtime as empty text, distinct from the
    // nullopt of season, number and runtime.
    auto row = to_episode_row(episodes->front());
    EXPECT_EQ(row, (EpisodeRow { 1, "Pilot", "2025-02-03", "", "2025-02-04T01:00:00+00:00", std::nullopt, std::nullopt, std::nullopt }));

    // The first episode is sound, but the second has 30.5 where an integer belongs and takes the
    // entire list down with it.
    EXPECT_FALSE(read_episodes(R"([{"id": 1}, {"id": 2, "runtime": 30.5}])"));
    EXPECT_FALSE(read_episodes(R"([{"id": 1, "season": "1"}])"));
    EXPECT_FALSE(read_episodes(R"([{"name": "no id"}])"));
    EXPECT_TRUE(read_episodes("[]").value().empty());
}

TEST(TvmazeWriting, NonFiniteFloatsAreWrittenAsNull)
{
    // Built by hand because JSON text has no way to spell infinity; null keeps the written score
    // valid JSON.
    TvMazeShowResult hit;
    hit.score = std::numeric_limits<double>::infinity();
    hit.show.id = -3;
    hit.show.name = "N";
    EXPECT_EQ(to_json(hit)["score"], nullptr);
    EXPECT_EQ(to_json(hit)["show"]["id"], -3);
}

}
}

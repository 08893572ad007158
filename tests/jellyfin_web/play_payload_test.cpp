#include "jellyfin_web/play_payload.h"

#include <gtest/gtest.h>

namespace kemra::jellyfin_web {
namespace {

constexpr const char* URL = R"("url":"http://127.0.0.1:8096/Videos/0123456789abcdef/stream?api_key=k")";

TEST(PlayPayload, OnlyAUrlGivesTheOtherKeysAsNullAndAnEmptyTitle)
{
    auto payload = PlayPayload::read(std::string("{") + URL + "}");
    ASSERT_TRUE(payload) << payload.error().message;
    auto event = payload.value().to_play_event();
    EXPECT_EQ(event.size(), 24u);
    EXPECT_EQ(event["title"], "");
    for (auto& [key, value] : event.items()) {
        if (key != "url" && key != "title") {
            EXPECT_TRUE(value.is_null()) << key;
        }
    }
}

TEST(PlayPayload, CarriesFieldsUnderTheirEventKeys)
{
    auto payload = PlayPayload::read(std::string("{") + URL + R"(,
        "position_ticks":600000000,"subtitle_stream_id":-1,"audio_stream_id":null,"item_id":"abc",
        "chapters":[{"name":"x","startPositionTicks":1}],"subtitle_prefs":{"abc":-1},"newer_field":{"deep":[1]}})");
    ASSERT_TRUE(payload) << payload.error().message;
    auto event = payload.value().to_play_event();
    EXPECT_EQ(event["subtitleStreamId"], -1);     // subtitles off
    EXPECT_TRUE(event["audioStreamId"].is_null()); // no choice
    EXPECT_EQ(event["itemId"], "abc");
    EXPECT_EQ(event["chapters"][0]["name"], "x");
    EXPECT_EQ(event["subtitlePrefs"], (Json { { "abc", -1 } }));
    EXPECT_FALSE(event.contains("position_ticks"));
    EXPECT_FALSE(event.contains("positionTicks"));
    EXPECT_FALSE(event.contains("newer_field"));
}

TEST(PlayPayload, RefusesWhatDoesNotRead)
{
    for (const std::string& text : {
             std::string(R"({"title":"no url"})"),
             std::string(R"({"url":null})"),
             std::string(R"({"url":5})"),
             std::string("[1]"),
             std::string("{") + URL + R"(,"episode_index":2.5})",
             std::string("{") + URL + R"(,"position_ticks":-1})",
             std::string("{") + URL + R"(,"position_ticks":1.5})",
             std::string("{") + URL + R"(,"audio_stream_id":9223372036854775808})",
             std::string("{") + URL + R"(,"title":"a","title":"b"})",
             std::string("{") + URL + "," + URL + "}",
             std::string("{") + URL + R"(,"chapters":{}})",
             std::string("{") + URL + R"(,"title":7})",
             std::string(R"({"url":"file:///etc/passwd"})"),
             std::string(R"({"url":"/local/file.mkv"})"),
             std::string("{") + URL + R"(,"subtitle_url":"file:///home/user/.ssh/id_rsa"})",
         })
        EXPECT_FALSE(PlayPayload::read(text)) << text;
}

TEST(PlayPayload, KeepsDuplicateKeysInsideListEntries)
{
    // Only the record's own keys must be unique: list entries pass through.
    auto payload = PlayPayload::read(std::string("{") + URL + R"(,"diags":[{"kind":"a"},{"kind":"a"}],
        "subtitle_url":"https://jf.example/sub.vtt"})");
    ASSERT_TRUE(payload) << payload.error().message;
    EXPECT_EQ(payload.value().diags->size(), 2u);
}

}
}

/*
 * Checks how records are decoded from JSON, which keys a result is written with, and the
 * arithmetic behind progress events. Decoders accept an object or an array in field order and
 * answer a bad record with an exact error text. shell::Args wraps that text with the argument and
 * command names.
 */
#include "epg_streaming/progress.h"
#include "epg_streaming/records.h"

#include "core/json_decode.h"
#include "shell/args.h"

#include <gtest/gtest.h>

namespace kemra::epg_streaming {
namespace {

TEST(Records, DecodingWithTheReadersTexts)
{
    struct Case {
        Json value;
        const char* error; // empty: accepted
    };
    // Unknown keys are ignored in an object, but an array must have exactly one element per field.
    // Array order is epg_channel_id, stream_id, channel_name.
    const Case mappings[] = {
        { Json::parse(R"({"epg_channel_id":"a","stream_id":"s","channel_name":"n","extra":1})"), "" },
        { Json::parse(R"(["a","s","n"])"), "" },
        { Json::parse(R"({"epg_channel_id":"a","channel_name":"n"})"), "missing field `stream_id`" },
        { Json::parse(R"(["a","s"])"), "invalid length 2, expected struct ChannelMapping with 3 elements" },
        { Json::parse(R"({"epg_channel_id":1,"stream_id":"s","channel_name":"n"})"),
            "invalid type: number, expected a string" },
    };
    for (const auto& c : mappings) {
        auto decoded = decode_channel_mapping(c.value);
        if (*c.error == 0) {
            ASSERT_TRUE(decoded) << decoded.error().message;
            EXPECT_EQ(decoded.value().epg_channel_id, "a");
            EXPECT_EQ(decoded.value().stream_id, "s");
            EXPECT_EQ(decoded.value().channel_name, "n");
        } else {
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error().message, c.error);
        }
    }

    auto ref = decode_epg_source_ref(
        Json::parse(R"({"sourceId":"s","sourceName":"N","advancedEpgMatching":true,"timeshiftHours":1.5,"clearExisting":false})"));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref.value().timeshift_hours, 1.5);
    auto missing = decode_epg_source_ref(
        Json::parse(R"({"sourceId":"s","sourceName":"N","advancedEpgMatching":true,"clearExisting":false})"));
    EXPECT_EQ(missing.error().message, "missing field `timeshiftHours`");
    // Six elements are one too many, and the same length message covers too many as well as too
    // few.
    auto short_array = decode_epg_source_ref(Json::parse(R"(["s","N",true,0,false,1])"));
    EXPECT_EQ(short_array.error().message, "invalid length 6, expected struct EpgSourceRef with 5 elements");

    // Through the bridge's reader, a bad record in a list refuses the call with the reason.
    Json args { { "channelMappings", Json::parse(R"([["a","s","n"],{"stream_id":"s"}])") } };
    shell::Args reader("stream_parse_epg", args);
    // The first record is good, but the list is refused as a whole. The second lacks two fields,
    // and the message names epg_channel_id, the first in field order.
    auto list = reader.required<std::vector<ChannelMapping>>("channelMappings");
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().message,
        "invalid args `channelMappings` for command `stream_parse_epg`: missing field `epg_channel_id`");
}

TEST(Records, ResultHasExactlyItsThirteenKeys)
{
    EpgImportResult result;
    result.source_id = "s";
    auto json = to_json(result);
    // The count together with the name checks below rules out extra keys as well as missing ones.
    EXPECT_EQ(json.size(), 13u);
    EXPECT_FALSE(json.contains("working_url"));
    for (const char* key : { "source_id", "total_programs", "matched_programs", "inserted_programs",
             "unmatched_channels", "matched_channels", "duration_ms", "bytes_processed", "download_ms",
             "decompress_ms", "parse_ms", "insert_ms", "lock_wait_ms" })
        EXPECT_TRUE(json.contains(key)) << key;
}

TEST(Progress, ThrottleAndEstimates)
{
    using std::chrono::milliseconds;
    auto start = Clock::now();
    ProgressThrottle throttle(start);
    // More than 100 ms must have passed, so exactly 100 is refused. After the emission at 101 the
    // wait starts again, and 180 is only 79 ms later.
    EXPECT_FALSE(throttle.should_emit(start + milliseconds(50)));
    EXPECT_FALSE(throttle.should_emit(start + milliseconds(100)));
    EXPECT_TRUE(throttle.should_emit(start + milliseconds(101)));
    EXPECT_FALSE(throttle.should_emit(start + milliseconds(180)));

    // 30,000 bytes in 3 s are 10,000 per second, and the remaining 70,000 take 7 s. At 3900 ms the
    // answer is the same because elapsed time is cut to whole seconds; 900 ms becomes 0 and gives
    // no estimate.
    EXPECT_EQ(download_estimate(30'000, 100'000, milliseconds(3000)), 7u);
    EXPECT_EQ(download_estimate(30'000, 100'000, milliseconds(3900)), 7u);
    EXPECT_EQ(download_estimate(30'000, std::nullopt, milliseconds(3000)), std::nullopt);
    EXPECT_EQ(download_estimate(30'000, 100'000, milliseconds(900)), std::nullopt);
    EXPECT_EQ(download_estimate(100'000, 100'000, milliseconds(2000)), 0u);
    EXPECT_EQ(download_estimate(0, 100'000, milliseconds(2000)), UINT64_MAX);

    EXPECT_EQ(insert_estimate(250'000, milliseconds(5000)), 2u);
    EXPECT_EQ(insert_estimate(250'000, milliseconds(900)), std::nullopt);
    // No progress is treated differently here: the insert estimate is absent, whereas the download
    // estimate above is UINT64_MAX.
    EXPECT_EQ(insert_estimate(0, milliseconds(5000)), std::nullopt);
}

}
}

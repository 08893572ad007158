/*
 * Pins how a channel scan's JSON is read and written. Options pass through two steps:
 * decode_probe_options() refuses values of the wrong kind, then scan_parameters() pulls the
 * accepted ones into range. Channels are decoded with required and optional fields, and results,
 * progress and summaries are checked for a fixed number of keys.
 */
#include "stream_probe/channel_scan.h"
#include "stream_probe/probe_records.h"

#include <gtest/gtest.h>

namespace kemra::stream_probe {
namespace {

TEST(ProbeOptions, DecodeAndClampToTheScanParameters)
{
    struct Case {
        const char* options;
        std::size_t concurrency;
        double timeout;
        std::size_t retries;
        bool measure;
        double sample;
    };
    // The first row gives the defaults, which the other rows expect for the keys they omit.
    // Out-of-range numbers move to the nearest bound: concurrency 0 to 1 and 100 to 32, time-out 1
    // to 2 and 99.5 to 30, retries 50 to 10, sample 1 to 3 and 60 to 15. The last row shows that
    // unknown keys are ignored whatever their type.
    const Case cases[] = {
        { "{}", 6, 8.0, 0, false, 8.0 },
        { R"({"concurrency": 0})", 1, 8.0, 0, false, 8.0 },
        { R"({"concurrency": 100})", 32, 8.0, 0, false, 8.0 },
        { R"({"timeout_secs": 1})", 6, 2.0, 0, false, 8.0 },
        { R"({"timeout_secs": 5})", 6, 5.0, 0, false, 8.0 },
        { R"({"timeout_secs": 99.5})", 6, 30.0, 0, false, 8.0 },
        { R"({"max_retries": 50})", 6, 8.0, 10, false, 8.0 },
        { R"({"bitrate_sample_secs": 60, "measure_bitrate": true})", 6, 8.0, 0, true, 15.0 },
        { R"({"bitrate_sample_secs": 1})", 6, 8.0, 0, false, 3.0 },
        { R"({"unknown": [1], "screenshots_dir": null, "capture_screenshots": true})", 6, 8.0, 0, false, 8.0 },
    };
    for (const auto& c : cases) {
        auto options = decode_probe_options(Json::parse(c.options));
        // Must stop the test on failure, because value() is read next.
        ASSERT_TRUE(options) << c.options << ": " << options.error().message;
        auto parameters = scan_parameters(options.value());
        EXPECT_EQ(parameters.concurrency, c.concurrency) << c.options;
        EXPECT_DOUBLE_EQ(parameters.timeout.count(), c.timeout) << c.options;
        EXPECT_EQ(parameters.max_retries, c.retries) << c.options;
        EXPECT_EQ(parameters.measure_bitrate, c.measure) << c.options;
        EXPECT_DOUBLE_EQ(parameters.sample_secs, c.sample) << c.options;
    }
    // The start log shows the time-out as given, not as clamped.
    EXPECT_DOUBLE_EQ(decode_probe_options(Json::parse(R"({"timeout_secs": 1})")).value().timeout_secs, 1.0);
}

TEST(ProbeOptions, RefusesValuesOfTheWrongKind)
{
    // All of these are valid JSON, so the refusal comes from the decoder. Zero concurrency is
    // clamped but -1 is refused, and a known option may not be null.
    for (const char* bad : { R"({"concurrency": -1})", R"({"concurrency": 2.5})", R"({"max_retries": "3"})",
             R"({"measure_bitrate": 1})", R"({"timeout_secs": null})", R"([4])", R"("x")" }) {
        auto options = decode_probe_options(Json::parse(bad));
        EXPECT_FALSE(options) << bad;
    }
    auto negative = decode_probe_options(Json::parse(R"({"concurrency": -1})"));
    EXPECT_NE(negative.error().message.find("concurrency"), std::string::npos) << negative.error().message;
}

TEST(ProbeChannelInput, RequiredAndOptionalFields)
{
    // A null `category_name` and an absent `user_agent` both decode to no value; the unknown
    // `extra` does no harm.
    auto full = decode_probe_channel(Json::parse(R"({"stream_id": "s", "source_id": "src", "name": "One", "url": "http://x/1",
        "category_id": "c", "category_name": null, "extra": 1})"));
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(full.value().category_id, "c");
    EXPECT_EQ(full.value().category_name, std::nullopt);
    EXPECT_EQ(full.value().user_agent, std::nullopt);

    auto no_url = decode_probe_channel(Json::parse(R"({"stream_id": "s", "source_id": "src", "name": "One"})"));
    ASSERT_FALSE(no_url);
    EXPECT_EQ(no_url.error().message, "missing field `url`");
    // Every required field is present here, so the wrong type alone causes the refusal. An
    // optional field may be absent, but not of another type.
    EXPECT_FALSE(decode_probe_channel(Json::parse(R"({"stream_id": 1, "source_id": "s", "name": "n", "url": "u"})")));
    EXPECT_FALSE(decode_probe_channel(Json::parse(R"({"stream_id": "1", "source_id": "s", "name": "n", "url": "u",
        "user_agent": 5})")));
}

TEST(ProbeRecords, EveryFieldIsWrittenAndNonFiniteNumbersAsNull)
{
    ProbeResult result;
    result.status = "alive";
    // JSON has no NaN, so the key stays and its value becomes null.
    result.fps = std::numeric_limits<double>::quiet_NaN();
    auto json = to_json(result);
    // The counts catch a field that is added to or dropped from the JSON; change them together
    // with the record.
    EXPECT_EQ(json.size(), 23u);
    EXPECT_TRUE(json["fps"].is_null());
    EXPECT_TRUE(json["screenshot_path"].is_null());
    EXPECT_EQ(to_json(ProbeProgress {}).size(), 11u);
    EXPECT_EQ(to_json(ProbeSummary {}).size(), 13u);
}

}
}

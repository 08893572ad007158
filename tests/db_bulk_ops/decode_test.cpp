/*
 * Pins down how JSON becomes the typed records that the bulk writers take, and the exact text of
 * each refusal. A record may arrive as an object keyed by field name or as an array in declaration
 * order, and the two forms have different rules for what may be left out. Most tests are tables of
 * input and expected message, run through error_of, which turns a decoding result into one
 * comparable string. The texts are compared in full, so a change of wording in the decoder shows
 * up here.
 */
#include "db_bulk_ops/decode.h"

#include <gtest/gtest.h>

#include <functional>

namespace kemra::db_bulk_ops {
namespace {

// Holds just the three fields a channel object cannot do without. Tests copy it, so a failure
// comes from the one key they change.
const Json CHANNEL = { { "stream_id", "s1_1" }, { "source_id", "s1" }, { "name", "One" } };

// Sets one key on a copy of CHANNEL, replacing a required field such as name or adding an optional
// one such as channel_num.
Json channel_with(const std::string& key, Json value)
{
    Json channel = CHANNEL;
    channel[key] = std::move(value);
    return channel;
}

// Gives the marker "<decoded>" on success, so a table can expect acceptance and refusal in the
// same column. The record type cannot be deduced from the JSON value and must be named at the
// call.
template <typename Record>
std::string error_of(const Json& value)
{
    auto decoded = decode_record<Record>(value);
    return decoded ? "<decoded>" : decoded.error().message;
}

TEST(BulkDecode, ChannelFlagsAndIgnoredKeys)
{
    Json input = CHANNEL;
    input["enabled"] = true;
    input["is_favorite"] = 0;
    // An unknown key is skipped even when its value is odd. The record still takes its id from
    // stream_id.
    input["streamId"] = "camelCase keys are not fields";
    auto channel = decode_record<BulkChannel>(input).release_value();
    // Flags are stored as integers: true becomes 1 and false becomes 0, while a number is taken as
    // it stands.
    EXPECT_EQ(channel.enabled, 1);
    EXPECT_EQ(channel.is_favorite, 0);
    // A key that is absent leaves the optional field unset, which differs from an empty text.
    EXPECT_FALSE(channel.category_ids);
    EXPECT_EQ(channel.name, "One");

    EXPECT_EQ(decode_record<BulkChannel>(channel_with("channel_num", -1)).value().channel_num, -1);
    EXPECT_EQ(decode_record<BulkChannel>(channel_with("tv_archive", false)).value().tv_archive, 0);
    // An explicit null on an optional field counts as not given. On a required text such as name
    // it is an error, as the next test shows.
    EXPECT_EQ(decode_record<BulkChannel>(channel_with("catchup_days", nullptr)).value().catchup_days, std::nullopt);
    // Texts are kept as they are, empty ones included.
    EXPECT_EQ(decode_record<BulkChannel>(channel_with("name", "")).value().name, "");
}

TEST(BulkDecode, ChannelFieldErrorsHaveTheirExactTexts)
{
    struct Case {
        std::string key;
        Json value;
        std::string error;
    };
    // Number fields fall into two groups. Flags and channel_num answer a wrong type with a short
    // text such as "expected integer", while provider_order and tv_archive_duration also name the
    // type and value they found. An integer outside 32 bits gives the same "invalid value" text in
    // both groups. For example, 4294967297 is 2^32 + 1 and would turn into 1 if it were cut to 32
    // bits. A float is refused even when it is whole, as with 2.0.
    const Case cases[] = {
        { "category_ids", Json::array({ "1", "2" }), "invalid type: sequence, expected a string" },
        { "stream_icon", 5, "invalid type: integer `5`, expected a string" },
        { "name", nullptr, "invalid type: null, expected a string" },
        { "is_adult", "1", "expected boolean or integer" },
        { "tv_archive", "1", "expected boolean or integer" },
        { "enabled", Json::object(), "expected boolean or integer" },
        { "channel_num", 2.5, "expected integer" },
        { "channel_num", 2.0, "expected integer" },
        // Outside 32 bits a flag or number is refused, never wrapped into another value.
        { "channel_num", 4294967297LL, "invalid value: integer `4294967297`, expected i32" },
        { "channel_num", -2147483649LL, "invalid value: integer `-2147483649`, expected i32" },
        { "live", 18446744073709551615ULL, "invalid value: integer `18446744073709551615`, expected i32" },
        { "tv_archive_duration", 7.5, "invalid type: floating point `7.5`, expected i32" },
        { "tv_archive_duration", "7", "invalid type: string \"7\", expected i32" },
        { "provider_order", true, "invalid type: boolean `true`, expected i32" },
        { "provider_order", 3000000000LL, "invalid value: integer `3000000000`, expected i32" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of<BulkChannel>(channel_with(c.key, c.value)), c.error) << c.key << " = " << c.value.dump();

    // The two ends of the 32-bit range are still accepted. The table above refuses -2147483649,
    // one below the lower end.
    EXPECT_EQ(decode_record<BulkChannel>(channel_with("channel_num", 2147483647)).value().channel_num, 2147483647);
    EXPECT_EQ(decode_record<BulkChannel>(channel_with("channel_num", -2147483648LL)).value().channel_num, -2147483648LL);
}

TEST(BulkDecode, NumberOrTextFields)
{
    Json movie = { { "stream_id", "m" }, { "source_id", "s" }, { "name", "Film" } };
    struct Case {
        Json value;
        std::optional<std::string> text;
        // Empty when the value should decode. The loop uses that to choose which checks to run.
        std::string error;
    };
    // The number's JSON spelling is kept as text: 2019 gives "2019" but 2019.0 gives "2019.0", so
    // an integer and an equal float stay distinguishable. Text passes through unchanged, null
    // leaves the field unset, and a boolean is refused instead of becoming 1 or 0.
    const Case cases[] = {
        { 2019, "2019", "" },
        { -3, "-3", "" },
        { 7.5, "7.5", "" },
        { 2019.0, "2019.0", "" },
        { "7.5", "7.5", "" },
        { nullptr, std::nullopt, "" },
        { true, std::nullopt, "expected number or string" },
        { Json::array(), std::nullopt, "expected number or string" },
    };
    for (const auto& c : cases) {
        // Both movie fields must follow the same rule, so each value is tried under both keys.
        for (const char* key : { "year", "rating" }) {
            // Starts from the clean movie each time, so a value left from the previous key cannot
            // cause the result.
            Json input = movie;
            input[key] = c.value;
            auto decoded = decode_record<BulkMovie>(input);
            if (!c.error.empty()) {
                ASSERT_FALSE(decoded) << key << c.value.dump();
                EXPECT_EQ(decoded.error().message, c.error);
                continue;
            }
            ASSERT_TRUE(decoded) << decoded.error().message;
            EXPECT_EQ(std::string(key) == "year" ? decoded.value().year : decoded.value().rating, c.text) << c.value.dump();
        }
    }
    // A series' rating decodes like a movie's, numbers included.
    Json series = { { "series_id", "x" }, { "source_id", "s" }, { "name", "Show" }, { "rating", 7.5 },
        { "rating_5based", 3 } };
    auto decoded = decode_record<BulkSeries>(series).release_value();
    // The two ratings differ in type: rating becomes the text "7.5", while rating_5based stays a
    // number and the integer 3 is widened to 3.0.
    EXPECT_EQ(decoded.rating, "7.5");
    EXPECT_EQ(decoded.rating_5based, 3.0);
    EXPECT_FALSE(decoded.title);
}

TEST(BulkDecode, RequiredFieldsAndRecordShapes)
{
    struct Case {
        // The record type is a template argument and differs from row to row, so each row wraps
        // its own error_of call in a function without parameters.
        std::function<std::string()> decode;
        std::string error;
    };
    // For an array that is too short, the reported length is the position of the first element
    // that may not be left off, which can exceed the array's real size. The series ["x", "s"] has
    // two elements; its third may be left off but its fourth, the name, may not, so the message
    // says 3. An array that is too long is reported with its real size, as with the ten elements
    // given for BulkCategory.
    const Case cases[] = {
        { [] { return error_of<BulkSeries>(Json { { "series_id", "x" }, { "source_id", "s" } }); }, "missing field `name`" },
        { [] {
             // Everything the program needs except end is present, so the message can only come
             // from that field.
             return error_of<BulkProgram>(Json { { "id", "p" }, { "stream_id", "c" }, { "title", "t" },
                 { "start", "2024-05-01T18:00:00Z" }, { "source_id", "s" } });
         },
            "missing field `end`" },
        { [] { return error_of<BulkInsertRequest>(Json { { "table", "t" }, { "primaryKey", "k" }, { "columns", Json::array() }, { "rows", Json::array() } }); },
            "missing field `operation`" },
        { [] { return error_of<SourceMetaUpdate>(Json { { "source_id", "s" }, { "channel_count", "12" } }); },
            "invalid type: string \"12\", expected i32" },
        { [] { return error_of<SourceMetaUpdate>(Json { { "source_id", "s" }, { "channel_count", 3000000000LL } }); },
            "invalid value: integer `3000000000`, expected i32" },
        { [] { return error_of<BulkChannelMetadata>(Json { { "stream_id", "c" }, { "source_id", "s" }, { "bitrate_kbps", 9223372036854775808ULL } }); },
            "invalid value: integer `9223372036854775808`, expected i64" },
        { [] { return error_of<BulkChannelMetadata>(Json { { "stream_id", "c" }, { "source_id", "s" }, { "fps", "25" } }); },
            "invalid type: string \"25\", expected f64" },
        { [] { return error_of<BulkInsertRequest>(Json { { "table", "t" }, { "primaryKey", "k" }, { "columns", "a" }, { "rows", Json::array() }, { "operation", "insert" } }); },
            "invalid type: string \"a\", expected a sequence" },
        { [] { return error_of<BulkInsertRequest>(Json { { "table", "t" }, { "primaryKey", "k" }, { "columns", { 1 } }, { "rows", Json::array() }, { "operation", "insert" } }); },
            "invalid type: integer `1`, expected a string" },
        { [] { return error_of<BulkInsertRequest>(Json { { "table", "t" }, { "primaryKey", "k" }, { "columns", { "a" } }, { "rows", { 1 } }, { "operation", "insert" } }); },
            "invalid type: integer `1`, expected a sequence" },
        // Other JSON values where a record belongs.
        { [] { return error_of<BulkChannel>("text"); }, "invalid type: string \"text\", expected struct BulkChannel" },
        { [] { return error_of<BulkCategory>(nullptr); }, "invalid type: null, expected struct BulkCategory" },
        { [] { return error_of<SourceMetaUpdate>(12); }, "invalid type: integer `12`, expected struct SourceMetaUpdate" },
        // The array form: positions in declaration order, trailing optional fields may be left off.
        { [] { return error_of<BulkSeries>(Json::array({ "x", "s" })); }, "invalid length 3, expected struct BulkSeries with 29 elements" },
        { [] { return error_of<BulkProgram>(Json::array({ "p", "c", "t", nullptr, nullptr, "a" })); },
            "invalid length 6, expected struct BulkProgram with 8 elements" },
        { [] { return error_of<BulkChannel>(Json::array({ "c" })); }, "invalid length 1, expected struct BulkChannel with 25 elements" },
        { [] { return error_of<BulkCategory>(Json::array({ "c", "s", "n", 1, 1, 1, 1, "[]", "f", "extra" })); },
            "invalid length 10, expected fewer elements in array" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.decode(), c.error);

    // Position decides the field here: null holds the place of an unset optional field, "Name" is
    // the fourth element and true is the fifth, channel_num, which therefore becomes 1. The other
    // 20 of the 25 elements are left off.
    auto from_array = decode_record<BulkChannel>(Json::array({ "c", "s", nullptr, "Name", true })).release_value();
    EXPECT_EQ(from_array.name, "Name");
    EXPECT_EQ(from_array.channel_num, 1);
    auto only_source = decode_record<SourceMetaUpdate>(Json { { "source_id", "s" } }).release_value();
    EXPECT_EQ(only_source.source_id, "s");
    // The source id alone makes a valid update. The remaining fields stay unset, which lets the
    // writer tell "not given" from a value.
    EXPECT_FALSE(only_source.epg_url || only_source.channel_count || only_source.epg_timeshift_hours);
}

TEST(BulkDecode, ArrayFormsHaveTheirExactLengths)
{
    // Pads an array with nulls up to the wanted length, working on its own copy. An array that is
    // already long enough comes back unchanged.
    auto nulls = [](Json array, std::size_t length) {
        while (array.size() < length)
            array.push_back(nullptr);
        return array;
    };
    struct Case {
        std::function<std::string()> decode;
        std::string error; // "<decoded>" when the array is accepted
    };
    // Optional fields may be left off the end of most records, but BulkChannelMetadata needs all
    // 11 positions, with nulls for values that are not known. BulkProgram also needs its full 8,
    // because its last element, the source id, is required; its two optional elements in the
    // middle must be written as null.
    const Case cases[] = {
        // Each record at its shortest array form, and one element shorter.
        { [] { return error_of<BulkChannel>(Json::array({ "c", "s", nullptr, "n" })); }, "<decoded>" },
        { [] { return error_of<BulkChannel>(Json::array({ "c", "s", nullptr })); },
            "invalid length 3, expected struct BulkChannel with 25 elements" },
        { [] { return error_of<BulkCategory>(Json::array({ "c", "s", "n" })); }, "<decoded>" },
        { [] { return error_of<BulkCategory>(Json::array({ "c", "s" })); },
            "invalid length 2, expected struct BulkCategory with 9 elements" },
        { [] { return error_of<BulkProgram>(Json::array({ "p", "c", "t", nullptr, nullptr, "a", "b", "s" })); }, "<decoded>" },
        { [] { return error_of<BulkProgram>(Json::array({ "p", "c", "t", nullptr, nullptr, "a", "b" })); },
            "invalid length 7, expected struct BulkProgram with 8 elements" },
        { [&] { return error_of<BulkChannelMetadata>(nulls(Json::array({ "c", "s" }), 11)); }, "<decoded>" },
        { [] { return error_of<BulkChannelMetadata>(Json::array({ "c", "s" })); },
            "invalid length 2, expected struct BulkChannelMetadata with 11 elements" },
        { [&] { return error_of<BulkChannelMetadata>(nulls(Json::array({ "c", "s" }), 10)); },
            "invalid length 10, expected struct BulkChannelMetadata with 11 elements" },
        { [] { return error_of<BulkMovie>(Json::array({ "m", "s", nullptr, "n" })); }, "<decoded>" },
        { [] { return error_of<BulkMovie>(Json::array({ "m", "s", nullptr })); },
            "invalid length 3, expected struct BulkMovie with 23 elements" },
        { [] { return error_of<BulkSeries>(Json::array({ "x", "s", nullptr, "n" })); }, "<decoded>" },
        { [] { return error_of<SourceMetaUpdate>(Json::array({ "s" })); }, "<decoded>" },
        { [] { return error_of<SourceMetaUpdate>(Json::array()); },
            "invalid length 0, expected struct SourceMetaUpdate with 13 elements" },
        { [] { return error_of<BulkInsertRequest>(Json::array({ "t", "k", Json::array(), Json::array(), "insert" })); }, "<decoded>" },
        { [] { return error_of<BulkInsertRequest>(Json::array({ "t", "k", Json::array(), Json::array() })); },
            "invalid length 4, expected struct BulkInsertRequest with 5 elements" },
        // Longer than the record.
        { [&] { return error_of<BulkChannelMetadata>(nulls(Json::array({ "c", "s" }), 12)); },
            "invalid length 12, expected fewer elements in array" },
        { [&] { return error_of<SourceMetaUpdate>(nulls(Json::array({ "s" }), 14)); },
            "invalid length 14, expected fewer elements in array" },
        // The elements present are read first: a bad one is named before the length.
        { [] { return error_of<BulkChannelMetadata>(Json::array({ "c", 5 })); }, "invalid type: integer `5`, expected a string" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.decode(), c.error);

    auto metadata = decode_record<BulkChannelMetadata>(Json::array({ "c", "s", 1920, 1080, 25, "Stereo", "1080p", 4000, 128, 4128, "t" }))
                        .release_value();
    // Checks fields from the middle and the end, so an element read in the wrong order would show.
    // The integer 25 is accepted for fps and widened to 25.0.
    EXPECT_EQ(metadata.resolution_height, 1080);
    EXPECT_EQ(metadata.fps, 25.0);
    EXPECT_EQ(metadata.last_updated, "t");
}

TEST(BulkDecode, OneBadElementFailsTheWholeList)
{
    // The list is long and its fault sits in the very last element, so 49,999 good records come
    // before it. The caller still gets only the error, never a partial list.
    Json channels = Json::array();
    for (int i = 0; i < 50'000; ++i)
        channels.push_back(Json { { "stream_id", fmt::format("s_{}", i) }, { "source_id", "s" }, { "name", "n" } });
    ASSERT_TRUE(decode_records<BulkChannel>(channels));
    // Only this value differs from the list that has just decoded, so the error below must come
    // from it.
    channels[49'999]["is_adult"] = "yes";
    auto decoded = decode_records<BulkChannel>(channels);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message, "expected boolean or integer");

    // An object is not treated as an empty list, even though it holds nothing.
    EXPECT_EQ(decode_records<BulkChannel>(Json::object()).error().message, "invalid type: map, expected a sequence");
    EXPECT_EQ(decode_text_list(Json::array({ "a", 2 })).error().message, "invalid type: integer `2`, expected a string");
    // An empty array is valid input; whether there is anything to write is left to the caller.
    EXPECT_TRUE(decode_records<BulkProgram>(Json::array()).value().empty());
}

}
}

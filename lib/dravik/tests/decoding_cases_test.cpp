// The decoding rules of every received Cast record, as one table of cases:
// tests/fixtures/cast/decoding_cases.json holds each payload, the record it is
// read as, and the value it gives or the exact failure text.
#include "render.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace dravik {
namespace {

using testing::render;

// The value of a reader outcome, or its failure text.
template <typename Record, typename Render>
nlohmann::json read_as(const std::string& text, const json::RecordLayout<Record>& layout, Render render_record)
{
    // Starts from an empty record that the layout fills; a returned text means failure. The parse
    // itself throws on malformed JSON, so payloads for these records must be valid JSON, and
    // broken text belongs in the "receiver" and "media" cases.
    Record record {};
    if (auto failure = json::read_record(nlohmann::json::parse(text), layout, record))
        return { { "error", *failure } };
    return render_record(record);
}

// Gives a failure the same {"error": text} shape as read_as. A record that is read first and
// converted afterwards can therefore fail in either step and be compared in the same way.
template <typename T, typename Render>
nlohmann::json outcome(Result<T> result, Render render_value)
{
    if (!result)
        return { { "error", result.error().text() } };
    return render_value(result.value());
}

// Picks the reader by the case's record name. "receiver" and "media" in lower case run a whole
// message through its parser; the other names read a single record from JSON text.
nlohmann::json decode(const std::string& record, const nlohmann::json& payload)
{
    if (record == "receiver" || record == "media") {
        CastMessage message { std::string(record == "media" ? MEDIA_NAMESPACE : RECEIVER_NAMESPACE), "receiver-0",
            "sender-0", std::string() };
        // JSON has no form for raw bytes, so a null payload in the table stands for a binary one.
        if (payload.is_null())
            message.payload = Bytes { 1 };
        else
            message.payload = payload.get<std::string>();
        if (record == "media")
            return outcome(parse_media_message(message), [](const auto& m) { return render(m); });
        return outcome(parse_receiver_message(message), [](const auto& m) { return render(m); });
    }
    const std::string text = payload.get<std::string>();
    if (record == "Volume")
        return read_as(text, volume_layout(), [](const Volume& v) { return render(v); });
    if (record == "receiver Status")
        return read_as(text, receiver_status_layout(), [](const receiver::Status& s) { return testing::render_receiver_status(s); });
    if (record == "Application")
        return read_as(text, application_layout(), [](const Application& a) { return render(a); });
    if (record == "Image")
        return read_as(text, image_layout(), [](const json_form::Image& i) {
            return nlohmann::json { { "url", i.url }, { "width", testing::opt(i.width) }, { "height", testing::opt(i.height) } };
        });
    // Takes two steps: the layout reads the JSON form, then the conversion checks and translates
    // it. Metadata and media Status go the same way, while Volume needs no conversion.
    if (record == "Media")
        return read_as(text, media_layout(), [](const json_form::Media& m) {
            return outcome(convert_received_media(m), [](const Media& media) { return render(media); });
        });
    if (record == "Metadata")
        return read_as(text, metadata_layout(), [](const Metadata& m) {
            return outcome(convert_received_metadata(m), [](const MediaMetadata& metadata) { return render(metadata); });
        });
    if (record == "media Status")
        return read_as(text, media_status_layout(), [](const json_form::Status& s) {
            return outcome(convert_media_status(s), [](const media::Status& status) { return render(status); });
        });
    // Marks the test as failed by itself, so a misspelt record name cannot pass even where the
    // expected value is null.
    ADD_FAILURE() << "no record " << record;
    return nullptr;
}

TEST(DecodingCases, EveryCaseGivesItsValueOrItsFailure)
{
    std::ifstream in(kemra::testing::fixture_path("cast/decoding_cases.json"));
    ASSERT_TRUE(in) << "missing fixture";
    auto cases = nlohmann::json::parse(in);
    // An empty table would run no case and still pass.
    ASSERT_GT(cases.size(), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        nlohmann::json got = decode(c["record"], c["payload"]);
        if (c.contains("error")) {
            // Indexing a value that is not an object would throw, so the shape is checked first. A
            // case that unexpectedly succeeds ends the test here, while a wrong text or value lets
            // the remaining cases run.
            ASSERT_TRUE(got.is_object() && got.contains("error")) << got.dump();
            std::string expected = c["error"];
            std::string text = got["error"];
            // "Serialization(" alone stands for any reader failure text.
            if (expected.back() == '(')
                EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
            else
                EXPECT_EQ(text, expected);
        } else {
            // This comparison takes numbers by value, so 1 and 1.0 count as equal; the next test
            // is the one that tells the number kinds apart.
            EXPECT_EQ(got, c["value"]) << got.dump();
        }
    }
}

// The rule depends on these properties of the JSON reader.
TEST(DecodingCases, JsonReaderKeepsKeysSortedLastDuplicateAndNumberKindsApart)
{
    // Keys are sorted by byte value, so "B" comes before "a" although it is written third. The
    // second "a" replaces the first, which leaves three keys and the value 4.
    auto value = nlohmann::json::parse(R"({"b":1,"a":2,"B":3,"a":4})");
    std::vector<std::string> keys;
    for (const auto& [key, entry] : value.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "B", "a", "b" }));
    EXPECT_EQ(value["a"], 4);

    struct Case {
        const char* text;
        nlohmann::json::value_t type;
    };
    // The limits are those of 64-bit integers: 18446744073709551615 is the largest unsigned value,
    // and one more becomes a float, as does one below the smallest signed value. A decimal point
    // or an exponent gives a float even when the value is whole, as in 7.0 and 1e3.
    const Case numbers[] = {
        { "-1", nlohmann::json::value_t::number_integer },
        { "18446744073709551615", nlohmann::json::value_t::number_unsigned },
        { "18446744073709551616", nlohmann::json::value_t::number_float },
        { "-9223372036854775809", nlohmann::json::value_t::number_float },
        { "7.0", nlohmann::json::value_t::number_float },
        { "1e3", nlohmann::json::value_t::number_float },
    };
    for (const auto& n : numbers)
        EXPECT_EQ(nlohmann::json::parse(n.text).type(), n.type) << n.text;
}

}
}

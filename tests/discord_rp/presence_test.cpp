/*
 * Checks how a presence record from the page becomes the activity JSON for Discord. Addresses and
 * texts are first tested alone, for trimming, upgrading and length limits. Whole records then go
 * through parsing, normalising and serialising in one step, and the last test feeds in records
 * that parsing must refuse. The tests are tables whose case name is printed on failure, so a new
 * rule usually needs only a new row.
 */
#include "discord_rp/presence.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kemra::discord_rp {
namespace {

// Stands in for the image host; a poster path such as "/abc.jpg" is expected under "/t/p/w500" on
// it.
constexpr const char* IMAGES = "https://images.test";

std::string repeat(const std::string& piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// An https address of exactly `bytes` bytes, with a "?" at `query` when given.
std::string long_url(std::size_t bytes, std::optional<std::size_t> query)
{
    // The prefix takes 17 bytes, so a length of 256 adds 239 letters. The length must be at least
    // 17, as the unsigned subtraction below would wrap, and the query position must lie inside the
    // string.
    std::string url = "https://cdn.test/";
    url += std::string(bytes - url.size(), 'p');
    if (query)
        url[*query] = '?';
    return url;
}

// Runs the full path from page JSON to Discord JSON, so a wrong row may come from any of the three
// steps.
Json activity_of(const Json& input)
{
    return activity_json(normalise_presence(input.get<PresenceInput>(), IMAGES));
}

TEST(ValidPresenceUrl, Table)
{
    struct Case {
        const char* name;
        std::optional<std::string> input;
        std::optional<std::string> expected;
    };
    // An address is shortened only by dropping its query, never by cutting its path. With 300
    // bytes and a "?" at 200, the first 200 bytes remain; with the "?" at 280, what remains is
    // still too long and the result is empty. An address of exactly 256 bytes passes unchanged.
    const Case cases[] = {
        { "absent", std::nullopt, std::nullopt },
        { "white space only", " \t ", std::nullopt },
        { "https kept, trimmed", "  https://a.test/p.png\n", "https://a.test/p.png" },
        { "http upgraded", "http://a.test/p.png", "https://a.test/p.png" },
        { "poster path", "/abc.jpg", "https://images.test/t/p/w500/abc.jpg" },
        { "other scheme", "ftp://a.test/p.png", std::nullopt },
        { "no scheme", "a.test/p.png", std::nullopt },
        { "256 bytes kept", long_url(256, std::nullopt), long_url(256, std::nullopt) },
        { "300 bytes loses its query", long_url(300, 200), long_url(300, 200).substr(0, 200) },
        { "300 bytes without a query", long_url(300, std::nullopt), std::nullopt },
        { "300 bytes, still too long before the query", long_url(300, 280), std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(valid_presence_url(c.input, IMAGES), c.expected) << c.name;
}

TEST(CleanPresenceText, TrimsAndCutsOnCodePoints)
{
    struct Case {
        const char* name;
        std::optional<std::string> input;
        std::size_t limit;
        std::optional<std::string> expected;
    };
    const std::string accent = "\xC3\xA9"; // é, two bytes
    // Limits count code points, not bytes: 127 letters plus one é make 128 characters in 129
    // bytes, and a byte limit would split the é. Trimming covers Unicode spaces and is also needed
    // after the cut: 31 letters, two spaces and "tail" cut at 32 end in a space, which leaves 31
    // letters.
    const Case cases[] = {
        { "absent", std::nullopt, MAX_ACTIVITY_TEXT, std::nullopt },
        { "spaces only", "   ", MAX_ACTIVITY_TEXT, std::nullopt },
        { "no-break spaces trimmed", "\xC2\xA0Title\xE3\x80\x80", MAX_ACTIVITY_TEXT, "Title" },
        { "128 kept", repeat("a", 128), MAX_ACTIVITY_TEXT, repeat("a", 128) },
        { "multi-byte character at the cut", repeat("a", 127) + accent + "bbb", MAX_ACTIVITY_TEXT, repeat("a", 127) + accent },
        { "all multi-byte", repeat(accent, 200), MAX_ACTIVITY_TEXT, repeat(accent, 128) },
        { "label at 32", repeat("\xC3\xBC", 40), MAX_BUTTON_LABEL, repeat("\xC3\xBC", 32) },
        { "space left at the cut is trimmed", repeat("a", 31) + "  tail", MAX_BUTTON_LABEL, repeat("a", 31) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean_presence_text(c.input, c.limit), c.expected) << c.name;
}

TEST(Activity, FieldsFromTheRecord)
{
    struct Case {
        const char* name;
        Json input;
        Json expected;
    };
    // These two fields are present in every activity, even for an empty record, so the other
    // expectations are built on top of them.
    const Json base { { "type", 3 }, { "status_display_type", 2 } };
    // Works on a copy, so one row's fields do not leak into the next.
    auto with = [&](Json fields) {
        Json out = base;
        out.update(fields);
        return out;
    };
    // Parts that depend on each other are dropped together: an end needs a start, a party id needs
    // a size, image texts need their image, and a button needs both label and address. A poster
    // over http is upgraded, but a button over http is dropped. In the array form, fields are
    // taken by position, and the seventh entry is the start time.
    const Case cases[] = {
        { "empty record", Json::object(), base },
        { "spaces-only details", { { "details", "   " }, { "state", " S " } }, with({ { "state", "S" } }) },
        { "poster and its text", { { "posterUrl", "http://a.test/p.png" }, { "largeText", "T" } },
            with({ { "assets", { { "large_image", "https://a.test/p.png" }, { "large_text", "T" } } } }) },
        { "large text without a poster", { { "largeText", "T" } }, base },
        { "small text without a small image", { { "posterUrl", "/p.jpg" }, { "smallText", "S" } },
            with({ { "assets", { { "large_image", "https://images.test/t/p/w500/p.jpg" } } } }) },
        { "time bar", { { "startTs", 100 }, { "endTs", 200 } }, with({ { "timestamps", { { "start", 100 }, { "end", 200 } } } }) },
        { "paused has no time bar", { { "startTs", 100 }, { "endTs", 200 }, { "paused", true } }, base },
        { "end without start", { { "endTs", 200 } }, base },
        { "party", { { "partyId", "p1" }, { "partySize", { 1, 4 } } }, with({ { "party", { { "size", { 1, 4 } }, { "id", "p1" } } } }) },
        { "party id without a size", { { "partyId", "p1" } }, base },
        { "button", { { "buttonLabel", "Watch" }, { "buttonUrl", "https://w.test/x" } },
            with({ { "buttons", Json::array({ { { "label", "Watch" }, { "url", "https://w.test/x" } } }) } }) },
        { "button over http is dropped", { { "buttonLabel", "Watch" }, { "buttonUrl", "http://w.test/x" } }, base },
        { "button label alone", { { "buttonLabel", "Watch" } }, base },
        { "button address too long", { { "buttonLabel", "Watch" }, { "buttonUrl", long_url(513, std::nullopt) } }, base },
        { "array form", Json::array({ "D", nullptr, nullptr, nullptr, nullptr, nullptr, 5, nullptr, false, nullptr, nullptr, nullptr, nullptr }),
            with({ { "details", "D" }, { "timestamps", { { "start", 5 } } } }) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(activity_of(c.input), c.expected) << c.name;
}

TEST(PresenceInput, WrongTypesAreRefused)
{
    // Bad input is refused as a whole instead of being dropped field by field. The value
    // 2147483648 is one more than a signed 32-bit integer can hold, and a two-entry array is too
    // short for the positional form.
    const Json cases[] = {
        { { "partySize", { 1, 2, 3 } } },
        { { "partySize", { 1, 2147483648LL } } },
        { { "details", 5 } },
        { { "startTs", "soon" } },
        { { "paused", "yes" } },
        Json::array({ 1, 2 }),
        Json("text"),
    };
    // The result is cast to void because only the exception matters here.
    for (const auto& input : cases)
        EXPECT_THROW((void)input.get<PresenceInput>(), std::exception) << input.dump();
}

}
}

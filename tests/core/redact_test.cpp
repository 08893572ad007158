/*
 * Checks that credentials are masked in free text and in single addresses, and that an address can
 * be cut down to scheme and host.
 */
#include "core/redact.h"

#include "core/json.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace kemra {
namespace {

// The page's helper is checked against the same table.
TEST(Redact, SharedCasesGiveTheSameTextAsThePage)
{
    auto table = Json::parse(testing::read_fixture("redaction_cases.json"));
    const auto& cases = table.at("cases");
    // With an empty table the loop would check nothing and the test would still pass.
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        auto input = c.at("input").get<std::string>();
        auto expected = c.at("expected").get<std::string>();
        EXPECT_EQ(redact_text(input), expected) << c.at("form").get<std::string>() << ": " << input;
        // Both functions must turn the same input into the same text.
        EXPECT_EQ(redact_url(input), expected) << input;
    }
}

TEST(Redact, SecretNeverSurvivesInAnyCase)
{
    // The value must not occur elsewhere in the inputs, or find would report a leak that is none.
    const std::string secret = "Xy9-unique";
    for (std::string text : {
             "http://h/player_api.php?username=u&password=" + secret,
             "http://u:" + secret + "@h/",
             "http://h:8000/live/u/" + secret + "/5.m3u8",
             "http://h:8000/u/" + secret + "/5.m3u8",
             "GET http://h/x?token=" + secret + " HTTP/1.1",
         }) {
        EXPECT_EQ(redact_text(text).find(secret), std::string::npos) << text;
    }
}

TEST(Redact, SchemeAndHostOnly)
{
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        { "http://provider.example:8080/live/user/pass/1.ts", "http://provider.example" },
        { "https://user:p@ss@cdn.example/a?token=x", "https://cdn.example" },
        { "rtmp://[::1]:1935/app", "rtmp://[::1]" },
        { "http://host.example?password=x", "http://host.example" },
        { "--fullscreen", "--fullscreen" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_scheme_and_host(c.url), c.shown) << c.url;
}

}
}

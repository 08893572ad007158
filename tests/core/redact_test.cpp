#include "core/redact.h"

#include <gtest/gtest.h>

#include <string>

namespace kemra {
namespace {

struct Case {
    const char* input;
    const char* expected;
};

TEST(Redact, UrlsLoseEveryCredentialAndKeepTheRest)
{
    const Case cases[] = {
        // Xtream API queries, any key case, any position.
        { "http://tv.example:8080/player_api.php?username=alice&password=s3cret&action=get_live_streams",
            "http://tv.example:8080/player_api.php?username=***&password=***&action=get_live_streams" },
        { "http://tv.example/get.php?type=m3u_plus&PASSWORD=x%26y&Username=bob",
            "http://tv.example/get.php?type=m3u_plus&PASSWORD=***&Username=***" },
        { "https://api.example/v1?token=abc.def#frag", "https://api.example/v1?token=***#frag" },
        { "http://h/x?password=&next=1", "http://h/x?password=&next=1" },
        // Keys that only end in a secret name are not secrets.
        { "http://h/x?mypassword=1&passwordless=2", "http://h/x?mypassword=1&passwordless=2" },
        // User info before the host.
        { "http://alice:pw@tv.example:8080/list.m3u", "http://***@tv.example:8080/list.m3u" },
        { "rtsp://user@cam.local/stream", "rtsp://***@cam.local/stream" },
        // An @ in the path is not user info.
        { "http://tv.example/a@b", "http://tv.example/a@b" },
        // Xtream stream paths.
        { "http://tv.example:80/live/alice/s3cret/1234.ts", "http://tv.example:80/live/***/***/1234.ts" },
        { "http://tv.example/movie/alice/s3cret/99.mkv", "http://tv.example/movie/***/***/99.mkv" },
        { "http://tv.example/series/alice/s3cret/7.mp4", "http://tv.example/series/***/***/7.mp4" },
        { "http://tv.example/timeshift/alice/s3cret/60/2024-05-01:18-00/1234.ts",
            "http://tv.example/timeshift/***/***/60/2024-05-01:18-00/1234.ts" },
        // Too few segments to hold credentials.
        { "http://tv.example/live/1234.ts", "http://tv.example/live/1234.ts" },
        { "http://tv.example/live/a/b", "http://tv.example/live/a/b" },
        { "http://tv.example/channels.m3u", "http://tv.example/channels.m3u" },
        // Everything at once.
        { "http://u:p@h/live/u/p/1.ts?token=t", "http://***@h/live/***/***/1.ts?token=***" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(redact_url(c.input), c.expected) << c.input;
}

TEST(Redact, TextRedactsEveryUrlItHoldsAndFormBodies)
{
    const Case cases[] = {
        // A value runs to the end of its word: punctuation after it may be part of the secret.
        { "Could not resolve host for http://a:b@h/x and https://h2/get.php?username=u&password=p, giving up",
            "Could not resolve host for http://***@h/x and https://h2/get.php?username=***&password=*** giving up" },
        { "body: username=alice&password=pw", "body: username=***&password=***" },
        { "\"http://h/live/alice/pw/2.ts\"", "\"http://h/live/***/***/2.ts\"" },
        { "login failed (password=hunter2)", "login failed (password=***" },
        { "no secrets here: a=b, c=d", "no secrets here: a=b, c=d" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(redact_text(c.input), c.expected) << c.input;
}

TEST(Redact, SecretNeverSurvivesInAnyCase)
{
    const std::string secret = "Xy9-unique";
    for (std::string text : {
             "http://h/player_api.php?username=u&password=" + secret,
             "http://u:" + secret + "@h/",
             "http://h:8000/live/u/" + secret + "/5.m3u8",
             "GET http://h/x?token=" + secret + " HTTP/1.1",
         }) {
        EXPECT_EQ(redact_text(text).find(secret), std::string::npos) << text;
    }
}

}
}

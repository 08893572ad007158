#include "net/url_scrub.h"

#include <gtest/gtest.h>

namespace kemra::net {
namespace {

TEST(UrlScrubTest, MasksUserInformationAndSecretQueryValues)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    for (const auto& c : {
             Case { "Failed: http://bob:hunter2@host:8080/path", "Failed: http://***@host:8080/path" },
             Case { "socks5h://u:p@127.0.0.1:1080 refused", "socks5h://***@127.0.0.1:1080 refused" },
             Case { "http://h/get.php?username=bob&password=hunter2&type=m3u",
                 "http://h/get.php?username=***&password=***&type=m3u" },
             Case { "http://h/a?TOKEN=abc#frag", "http://h/a?TOKEN=***#frag" },
             Case { "http://host/path?user=1", "http://host/path?user=1" },
             Case { "no address here", "no address here" },
         }) {
        EXPECT_EQ(scrub_credentials(c.text), c.expected) << c.text;
    }
}

}
}

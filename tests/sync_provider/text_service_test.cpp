/*
 * Checks that the text plugin's decode command gives the same answer as calling decode_body
 * directly on the same bytes. The fixture registers the service on a harness dispatcher, and the
 * body travels as base64 text inside the JSON arguments. A declared charset and a body that is not
 * base64 are tried after that comparison.
 */
#include "core/base64.h"
#include "db_support/test_database.h"
#include "services/service_harness.h"
#include "sync_provider/text_decode.h"
#include "sync_provider/text_service.h"

#include <gtest/gtest.h>

namespace kemra::sync_provider {
namespace {

class TextServiceTest : public ::testing::Test {
protected:
    TextServiceTest() { register_text_service(harness.dispatcher); }

    Result<Json> decode(std::string_view bytes, Json content_type = nullptr)
    {
        return harness.call("plugin:text|decode", { { "bodyBase64", base64_encode(bytes) }, { "contentType", content_type } });
    }

    kemra::testing::ServiceHarness harness;
};

TEST_F(TextServiceTest, AnswersTheTextTheNativeSyncReads)
{
    for (const char* fixture : { "sync/cyrillic_koi8r.m3u", "sync/western_cp1252.m3u", "sync/extgrp.m3u" }) {
        auto bytes = kemra::testing::read_fixture(fixture);
        auto native = decode_body(bytes, std::nullopt);
        auto answer = decode(bytes);
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(answer.value()["text"], std::string(native.text)) << fixture;
        // An absent detection has to arrive as JSON null, so the optional is turned into Json by
        // hand before comparing.
        EXPECT_EQ(answer.value()["detectedEncoding"], native.detected_encoding ? Json(*native.detected_encoding) : Json(nullptr));
    }

    auto declared = decode(kemra::testing::read_fixture("sync/cyrillic_koi8r.m3u"), "audio/x-mpegurl; charset=KOI8-R");
    ASSERT_TRUE(declared);
    EXPECT_NE(declared.value()["text"].get<std::string>().find("Первый канал"), std::string::npos);
    // With the charset declared in the content type, no detected encoding is reported.
    EXPECT_EQ(declared.value()["detectedEncoding"], nullptr);

    auto broken = harness.call("plugin:text|decode", { { "bodyBase64", "not base64!" } });
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message.starts_with("invalid args `bodyBase64` for command `plugin:text|decode`"))
        << broken.error().message;
}

}
}

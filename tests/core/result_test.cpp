#include "core/json_decode.h"
#include "core/result.h"

#include <gtest/gtest.h>

namespace kemra {
namespace {

Result<int> parse_positive(int value)
{
    if (value <= 0)
        return Error::format("Failed to parse: {} is not positive", value);
    return value;
}

Result<int> doubled(int value)
{
    int checked = KEMRA_TRY(parse_positive(value));
    return checked * 2;
}

TEST(Result, TryPassesValuesOnAndReturnsErrorsEarly)
{
    EXPECT_EQ(doubled(4).value(), 8);
    auto failed = doubled(-1);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "Failed to parse: -1 is not positive");
}

TEST(DecodeJson, IntegersAreCheckedForKindAndRange)
{
    EXPECT_EQ(decode_json<std::int32_t>(Json(-5)).value(), -5);
    EXPECT_EQ(decode_json<std::uint32_t>(Json(4294967295u)).value(), 4294967295u);
    EXPECT_FALSE(decode_json<std::uint32_t>(Json(-1)).has_value());
    EXPECT_FALSE(decode_json<std::int32_t>(Json(4294967296LL)).has_value());
    EXPECT_FALSE(decode_json<std::int32_t>(Json(2.5)).has_value());
    EXPECT_FALSE(decode_json<std::int32_t>(Json("3")).has_value());
    EXPECT_FALSE(decode_json<bool>(Json(0)).has_value());
    EXPECT_EQ(decode_json<double>(Json(3)).value(), 3.0);
}

}
}

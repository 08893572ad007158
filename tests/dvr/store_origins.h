#pragma once

#include "db_support/test_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace kemra::dvr {

// Who created kemra.db first: the native database object alone, or the page
// (its library tables and its own older dvr_recordings layout) before it.
enum class Origin { Native, PageFirst };

inline std::string origin_name(const ::testing::TestParamInfo<Origin>& info)
{
    return info.param == Origin::Native ? "Native" : "PageFirst";
}

inline constexpr std::int64_t CLOCK_START = 1'700'000'000;
// The time the tests write theirs from (T + 3600).
inline constexpr std::int64_t T = CLOCK_START;

// A store test runs on a real file of either origin with a clock it sets.
class StoreTest : public ::testing::TestWithParam<Origin> {
protected:
    static testing::TestDatabaseOptions options_for(Origin origin, std::shared_ptr<std::atomic<std::int64_t>> clock)
    {
        testing::TestDatabaseOptions options;
        if (origin == Origin::PageFirst)
            options.page_fixtures = { "page_dvr_recordings.sql" };
        options.clock = [clock] { return clock->load(); };
        return options;
    }

    std::shared_ptr<std::atomic<std::int64_t>> clock = std::make_shared<std::atomic<std::int64_t>>(CLOCK_START);
    testing::TestDatabase database { options_for(GetParam(), clock) };
    const DvrDatabase& db() const { return *database.db; }
};

#define KEMRA_BOTH_ORIGINS(suite) \
    INSTANTIATE_TEST_SUITE_P(Origins, suite, ::testing::Values(Origin::Native, Origin::PageFirst), origin_name)

}

/*
 * Checks the two halves of repeating a schedule: recurrence_step_days turns the stored text into a
 * step in days, and next_occurrence moves a start and end by whole steps. An empty result from
 * either means there is no next occurrence.
 */
#include "dvr/scheduler/recurrence.h"

#include <gtest/gtest.h>

#include <limits>

namespace kemra::dvr {
namespace {

TEST(Recurrence, StepInDays)
{
    struct Case {
        std::optional<std::string_view> text;
        std::optional<std::int64_t> days;
    };
    // After "every:" there must be a positive whole number and nothing else. A leading plus is
    // accepted, but blanks, zero, a minus sign and trailing text are not. Words match only in
    // lower case.
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { "", std::nullopt },
        { "once", std::nullopt },
        { "daily", 1 },
        { "weekly", 7 },
        { "every:3", 3 },
        { "every:+3", 3 },
        { "every:1", 1 },
        { "every:0", std::nullopt },
        { "every:-1", std::nullopt },
        { "every:", std::nullopt },
        { "every: 3", std::nullopt },
        { "every:3 ", std::nullopt },
        { "every:3:1", std::nullopt },
        { "every:abc", std::nullopt },
        { "every:99999999999999999999", std::nullopt }, // beyond 64 bits
        { "Daily", std::nullopt },
        { "Once", std::nullopt },
        { "monthly", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? std::string(*c.text) : "(none)");
        EXPECT_EQ(recurrence_step_days(c.text), c.days);
    }
}

// The start moves by at least one step, then by as many as it takes to lie strictly after now.
// With a step of 3 days and now 4 days after the start, one step gives day 3, which is past, so
// the answer is day 6.
TEST(Recurrence, NextOccurrenceIsTheFirstWholeStepAfterNow)
{
    constexpr std::int64_t S = 1'700'000'000;
    constexpr std::int64_t HOUR = 3600;
    struct Case {
        const char* name;
        Occurrence from;
        std::int64_t days;
        std::int64_t now;
        std::optional<Occurrence> next;
    };
    // Values near the limit must give no occurrence instead of overflowing. MAX / 1000 days is
    // already too large once turned into seconds, and MAX less half a day cannot take one more
    // day.
    constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        { "daily, 0.9 days after the start", { S, S + HOUR }, 1, S + DAY_SEC * 9 / 10, Occurrence { S + DAY_SEC, S + DAY_SEC + HOUR } },
        { "daily, 2.5 days after the start", { S, S + HOUR }, 1, S + DAY_SEC * 5 / 2,
            Occurrence { S + 3 * DAY_SEC, S + 3 * DAY_SEC + HOUR } },
        { "exactly one step after: strictly later", { S, S + HOUR }, 1, S + DAY_SEC,
            Occurrence { S + 2 * DAY_SEC, S + 2 * DAY_SEC + HOUR } },
        { "start still ahead: one step", { S, S + HOUR }, 7, S - HOUR, Occurrence { S + 7 * DAY_SEC, S + 7 * DAY_SEC + HOUR } },
        { "every 3 days", { S, S + HOUR }, 3, S + 4 * DAY_SEC, Occurrence { S + 6 * DAY_SEC, S + 6 * DAY_SEC + HOUR } },
        { "no end stays without one", { S, 0 }, 1, S + HOUR, Occurrence { S + DAY_SEC, 0 } },
        { "step beyond 64 bits", { S, S + HOUR }, MAX / 1000, S, std::nullopt },
        { "start pushed beyond 64 bits", { MAX - DAY_SEC / 2, MAX - 1 }, 1, MAX - DAY_SEC, std::nullopt },
        { "no step", { S, S + HOUR }, 0, S, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(next_occurrence(c.from, c.days, c.now), c.next);
    }
}

}
}

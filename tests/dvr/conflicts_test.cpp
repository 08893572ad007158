/*
 * Checks which schedules collide with a planned recording and how the collision is worded. Rows
 * are written by SQL through insert() and set_limit(), then find_schedule_conflicts() is asked for
 * the overlaps alone, or check_schedule_conflicts() for the overlaps, the connection limit and the
 * stream being watched together. The last test turns that result into the JSON answer. Cases in a
 * loop share one database, so rows of an earlier case count in the next unless they are deleted.
 */
#include "dvr/conflicts.h"

#include "dvr/store_origins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kemra::dvr {
namespace {


using Conflicts = StoreTest;
KEMRA_BOTH_ORIGINS(Conflicts);

constexpr std::int64_t PLANNED_END = T + 3600;

void insert(const testing::TestDatabase& database, const std::string& source, std::int64_t start, std::int64_t end,
    const std::string& status = "scheduled")
{
    database.exec(fmt::format("INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
                              "scheduled_end, status, created_at) VALUES ('{}', 'ch', 'One', 'p', {}, {}, '{}', 1)",
        source, start, end, status));
}

// NULL stores a NULL limit; std::nullopt stores no row.
void set_limit(const testing::TestDatabase& database, std::optional<std::string> limit)
{
    // The limit goes into the statement as it stands, so callers pass an SQL literal with its own
    // quotes: "'2'" stores the text 2, while "NULL" stores NULL.
    if (limit)
        database.exec(fmt::format("INSERT INTO sourcesMeta (source_id, max_connections) VALUES ('src', {})", *limit));
}

TEST_P(Conflicts, OverlapsCountOnlyWaitingAndRunningSchedulesOfTheSource)
{
    insert(database, "src", T - 600, T + 1); // overlaps by one second
    insert(database, "src", T - 600, T);     // ends as the plan starts
    insert(database, "src", PLANNED_END, PLANNED_END + 60); // starts as the plan ends
    insert(database, "src", T + 60, T + 120, "recording");
    insert(database, "src", T + 60, T + 120, "canceled");
    insert(database, "src", T + 60, T + 120, "failed");
    insert(database, "src", T + 60, T + 120, "completed");
    insert(database, "other", T + 60, T + 120);
    insert(database, "src", T - 86400, 0, "recording"); // no end: still holds a connection
    insert(database, "src", PLANNED_END + 1, 0);       // no end, but starts after the plan

    auto found = find_schedule_conflicts(db(), "src", T, PLANNED_END);
    ASSERT_TRUE(found) << found.error().message;
    std::vector<std::int64_t> ids;
    for (const auto& schedule : found.value().schedules)
        ids.push_back(schedule.id);
    // Ids follow the order of insertion from 1. The first row overlaps by a second, the fourth is
    // running inside the plan, and the ninth began a day earlier without an end. Rows that only
    // touch the plan at T or PLANNED_END do not count.
    EXPECT_THAT(ids, ::testing::UnorderedElementsAre(1, 4, 9));
    EXPECT_EQ(found.value().max_connections, std::nullopt);

    // A plan without an end overlaps everything ending after its start.
    auto open = find_schedule_conflicts(db(), "src", T, 0);
    ASSERT_TRUE(open);
    // The three rows from before, plus the third and tenth, which start at or after PLANNED_END.
    // The second still ends exactly at T and stays out.
    EXPECT_EQ(open.value().schedules.size(), 5u);
}

TEST_P(Conflicts, MessageNamesEachKindOfConflict)
{
    struct Case {
        const char* name;
        std::optional<std::string> limit; // SQL literal
        int overlapping;
        bool watching;
        std::optional<std::string> message;
    };
    // The limit is reached when the overlaps are at least as many as the connections, so 1 overlap
    // passes with a limit of 2 and 2 do not; a limit of 0 is reached with none. A missing, NULL or
    // unreadable limit counts as 1 here: '+3' is read as 3, but a space before or after the digit
    // makes it unreadable. An overlap is a conflict even with connections to spare, whereas
    // watching is none with a limit of 2 or 3.
    const Case cases[] = {
        { "nothing, limit 1", "'1'", 0, false, std::nullopt },
        { "nothing, no row", std::nullopt, 0, false, std::nullopt },
        { "one overlap, no row", std::nullopt, 1, false, "Conflict: 1 overlapping recording(s), connection limit (1 max)" },
        { "two overlaps, limit 2", "'2'", 2, false, "Conflict: 2 overlapping recording(s), connection limit (2 max)" },
        { "one overlap, limit 2", "'2'", 1, false, "Conflict: 1 overlapping recording(s)" },
        { "one overlap, limit +3", "'+3'", 1, false, "Conflict: 1 overlapping recording(s)" },
        { "one overlap, limit ' 3'", "' 3'", 1, false, "Conflict: 1 overlapping recording(s), connection limit (1 max)" },
        { "one overlap, limit '3 '", "'3 '", 1, false, "Conflict: 1 overlapping recording(s), connection limit (1 max)" },
        { "limit 0", "'0'", 0, false, "Conflict: connection limit (0 max)" },
        { "NULL limit", "NULL", 0, false, std::nullopt },
        { "watching, limit 1", "'1'", 0, true, "Conflict: you are currently watching this source" },
        { "watching, limit 2", "'2'", 0, true, std::nullopt },
        { "watching, empty limit", "''", 0, true, "Conflict: you are currently watching this source" },
        { "watching, NULL limit", "NULL", 0, true, "Conflict: you are currently watching this source" },
        { "watching, no row", std::nullopt, 1, true,
            "Conflict: 1 overlapping recording(s), connection limit (1 max), you are currently watching this source" },
        { "watching, limit +3", "'+3'", 0, true, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        database.exec("DELETE FROM dvr_schedules");
        database.exec("DELETE FROM sourcesMeta");
        set_limit(database, c.limit);
        for (int i = 0; i < c.overlapping; ++i)
            insert(database, "src", T + 60, T + 120);
        PlayingStream playing { "src", "another channel", "Two", std::nullopt, c.watching };
        auto result = check_schedule_conflicts(db(), playing, "src", T, PLANNED_END);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result.value().message, c.message);
        EXPECT_EQ(result.value().has_conflict, c.message.has_value());
        EXPECT_EQ(result.value().conflicts.size(), static_cast<std::size_t>(c.overlapping));
    }
}

TEST_P(Conflicts, ViewingCheckFailsOnALimitThatIsNoNumber)
{
    // While the source is being watched, an unreadable limit is an error and not taken as 1. The
    // second value is all digits but exceeds 32 bits, so it gets a different reason.
    const std::pair<const char*, const char*> cases[] = {
        { "' 3'", "Failed to check viewing conflict: Failed to parse max_connections ' 3': invalid digit found in string" },
        { "'99999999999'", "Failed to check viewing conflict: Failed to parse max_connections '99999999999': number too large to fit in target type" },
        { "'unlimited'", "Failed to check viewing conflict: Failed to parse max_connections 'unlimited': invalid digit found in string" },
    };
    PlayingStream playing { "src", "ch", "One", std::nullopt, true };
    for (const auto& [limit, error] : cases) {
        database.exec("DELETE FROM sourcesMeta");
        set_limit(database, limit);
        auto result = check_schedule_conflicts(db(), playing, "src", T, PLANNED_END);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, error);
    }

    // Not watching, or watching another source: the limit is only "none known".
    for (auto watching : { PlayingStream { "src", "ch", "One", std::nullopt, false }, PlayingStream { "other", "ch", "One", std::nullopt, true } }) {
        // The last limit of the loop above, 'unlimited', is still stored. It would fail the check
        // if this source were being watched, but here it is passed over without an error.
        auto quiet = check_schedule_conflicts(db(), watching, "src", T, PLANNED_END);
        ASSERT_TRUE(quiet);
        EXPECT_FALSE(quiet.value().has_conflict);
    }
}

TEST_P(Conflicts, AnswerCarriesTheSchedulesAndANullMessageWithoutConflict)
{
    insert(database, "src", T, PLANNED_END);
    auto result = check_schedule_conflicts(db(), PlayingStream {}, "src", T, PLANNED_END);
    ASSERT_TRUE(result);
    auto json = conflict_result_to_json(result.value());
    EXPECT_EQ(json["has_conflict"], true);
    ASSERT_EQ(json["conflicts"].size(), 1u);
    EXPECT_EQ(json["conflicts"][0], schedule_to_json(result.value().conflicts.front()));
    EXPECT_EQ(json["message"], "Conflict: 1 overlapping recording(s), connection limit (1 max)");

    // Without a conflict the keys stay: an empty array and a null, not left out.
    EXPECT_EQ(conflict_result_to_json(ScheduleConflictResult {}), Json::parse(R"({"has_conflict":false,"conflicts":[],"message":null})"));
}

}
}

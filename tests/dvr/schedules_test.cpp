/*
 * Checks the functions that keep recording schedules in the dvr_schedules table, from adding a row
 * to finding those due to start. Rows come in through add_schedule, or through insert_row as raw
 * SQL where a test needs unusual values. The store's answers are then compared with what went in
 * and, where a message matters, with a captured log. Times are offsets from T, the moment the
 * fixture's clock shows until a test moves it.
 */
#include "dvr/schedules.h"
#include "dvr/store_origins.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace kemra::dvr {
namespace {

using Schedules = StoreTest;
KEMRA_BOTH_ORIGINS(Schedules);

// A row written as the page or a past run left it; answers its id.
// A programme of `length` seconds (0: no end) with an end padding of 300.
std::int64_t insert_row(const testing::TestDatabase& database, std::int64_t start, const std::string& padding,
    const std::string& started_at = "NULL", const std::string& status = "scheduled", std::int64_t length = 1800)
{
    // padding and started_at go into the statement as bare SQL, so a caller can pass a number too
    // wide for the field, a quoted text or the word NULL; the status is quoted here. The title
    // holds the offset from T: a start of T + 100 gives 'show 100'.
    database.exec(fmt::format("INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
                              "scheduled_end, start_padding_sec, end_padding_sec, status, created_at, started_at) "
                              "VALUES ('src', 'ch', 'One', 'show {}', {}, {}, {}, 300, '{}', 1, {})",
        start - T, start, length == 0 ? 0 : start + length, padding, status, started_at));
    return database.count("SELECT MAX(id) FROM dvr_schedules");
}

// A programme of 30 minutes, padded by 60 seconds before and 300 after. Its daily recurrence lets
// a test tell a cleared recurrence from one that was never set.
ScheduleRequest news_request()
{
    return ScheduleRequest { "xtream_1", "1001", "One", "News", T + 600, T + 2400, 60, 300, std::nullopt, "daily",
        "http://h/live/u/p/1001.ts" };
}

TEST_P(Schedules, DueQueryTakesPaddedStartsWithinTheWindowAndMissedStartsWithinGraceOrStillOnAir)
{
    // The padding is taken off the start, so a negative one moves the padded start later. With the
    // default length and the end padding of 300, a row is over 2100 seconds after its start.
    struct Case {
        std::int64_t start_offset;
        int padding;
        bool started;
        const char* status;
        bool due;
        std::int64_t length = 1800;
    };
    // A waiting row is due in two ways. Its padded start may lie within 60 seconds of T on either
    // side, bounds included, even if started_at is set. Or started_at is empty, the programme
    // start is near or past, and the row is within 300 seconds of grace or has a padded end after
    // T. A start of T-2099 ends at T-2099+1800+300 = T+1, so it is still on air by one second.
    const Case cases[] = {
        { 100, 60, false, "scheduled", true }, // padded start T+40
        { 200, 60, false, "scheduled", false }, // padded start T+140
        { 120, 60, true, "scheduled", true }, // padded start exactly T+60
        { 0, 60, true, "scheduled", true }, // padded start exactly T-60
        { 121, 60, true, "scheduled", false }, // T+61
        { -1, 60, true, "scheduled", false }, // T-61
        { -200, 60, false, "scheduled", true }, // missed, within grace
        { -200, 60, true, "scheduled", false }, // missed but already started once
        { -300, 60, false, "scheduled", true }, // grace bound
        { -301, 60, false, "scheduled", true }, // begun before the grace but still on air
        { -2099, 60, false, "scheduled", true }, // padded end T+1
        { -2100, 60, false, "scheduled", false }, // padded end T: over
        { -5000, 60, false, "scheduled", false }, // long over
        { -5000, 60, false, "scheduled", true, 0 }, // no end
        { -1000, 60, true, "scheduled", false }, // on air but started once
        { -400, -600, false, "scheduled", false }, // on air, but its padded start T+200 is still ahead
        { 120, 600, false, "scheduled", false }, // padded start T-480, programme not yet within the window
        { 30, 60, false, "recording", false },
        { 31, 60, false, "completed", false },
        { 32, 60, false, "failed", false },
        { 33, 60, false, "canceled", false },
        { 34, 60, false, "Scheduled", false }, // only the exact text waits
    };
    std::vector<std::pair<std::int64_t, std::int64_t>> expected; // start, id
    for (const auto& c : cases) {
        auto id = insert_row(database, T + c.start_offset, std::to_string(c.padding), c.started ? "1" : "NULL", c.status, c.length);
        if (c.due)
            expected.emplace_back(T + c.start_offset, id);
    }
    // The eight due rows all have different starts, from T-5000 to T+120, so the expected order
    // rests on the start alone and not on the id.
    std::sort(expected.begin(), expected.end());

    auto due = get_scheduled_recordings(db(), T, 60, 300);
    ASSERT_TRUE(due) << due.error().message;
    std::vector<std::int64_t> ids;
    for (const auto& schedule : due.value())
        ids.push_back(schedule.id);
    std::vector<std::int64_t> expected_ids;
    for (const auto& [start, id] : expected)
        expected_ids.push_back(id);
    EXPECT_EQ(ids, expected_ids); // earliest programme start first

    // Not due is not changed: the late rows still wait and are still counted.
    auto waiting = std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return std::string(c.status) == "scheduled"; });
    EXPECT_EQ(count_scheduled(db()).value(), waiting);
}

TEST_P(Schedules, AnUnreadableRowIsSkippedByTheDueListButFailsItsOwnRead)
{
    auto good = insert_row(database, T + 100, "60");
    // Both come in through the missed-start clause, whatever their padding.
    auto wide = insert_row(database, T + 50, "4294967296"); // beyond 32 bits
    // SQLite keeps a text that is no number as text even in an integer column, so the reader meets
    // a wrong type here, not a wrong value.
    auto text = insert_row(database, T + 40, "'sixty'");
    testing::CapturedLog log({ "kemra::dvr" });

    auto due = get_scheduled_recordings(db(), T, 60, 300);
    ASSERT_TRUE(due) << due.error().message;
    ASSERT_EQ(due.value().size(), 1u);
    EXPECT_EQ(due.value()[0].id, good);
    // 4294967296 is 2 to the power 32: SQLite stores it whole, but cut to 32 bits it would become
    // 0. The log has to name the row, since the returned list gives no sign that one was left out.
    EXPECT_NE(log.text().find(fmt::format("Skipping unreadable schedule {}: Integer 4294967296 out of range at column start_padding_sec", wide)),
        std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find(fmt::format("Skipping unreadable schedule {}: Invalid column type Text at column start_padding_sec", text)),
        std::string::npos)
        << log.text();

    // Read on its own, the row is an error and not an empty answer, so a caller can tell an
    // unreadable row from a missing one.
    auto read = get_schedule(db(), wide);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "Integer 4294967296 out of range at column start_padding_sec");
    EXPECT_EQ(get_schedule(db(), text).error().message, "Invalid column type Text at column start_padding_sec: Integer expected");
}

TEST_P(Schedules, AddedScheduleReadsBackWithItsFifteenKeys)
{
    auto id = add_schedule(db(), news_request());
    ASSERT_TRUE(id) << id.error().message;
    EXPECT_EQ(id.value(), 1);
    auto read = get_schedule(db(), id.value());
    ASSERT_TRUE(read && read.value()) << (read ? "none" : read.error().message);
    DvrSchedule expected { 1, "xtream_1", "1001", "One", "News", T + 600, T + 2400, 60, 300, ScheduleStatus::Scheduled,
        std::nullopt, "daily", T, std::nullopt, "http://h/live/u/p/1001.ts" };
    EXPECT_EQ(*read.value(), expected);

    Json form = schedule_to_json(expected);
    // Counted before the lookups, because operator[] on a mutable Json object adds an absent key
    // as null, and a missing started_at would then pass the is_null check.
    EXPECT_EQ(form.size(), 15u);
    EXPECT_EQ(form["status"], "scheduled");
    EXPECT_TRUE(form["series_match_title"].is_null());
    EXPECT_TRUE(form["started_at"].is_null());
    EXPECT_EQ(form["recurrence"], "daily");
    EXPECT_EQ(form["scheduled_start"], T + 600);

    EXPECT_FALSE(get_schedule(db(), 99).value());
}

// An SQLite authorizer that refuses count() and max() and lets the rest through. SQLite asks it
// while compiling a statement, so a query using either function fails to prepare, while a plain
// INSERT still works.
int deny_counts(void*, int action, const char*, const char* function, const char*, const char*)
{
    // For SQLITE_FUNCTION the name is the second of the four strings. Other actions may pass null
    // there, and a std::string must not be built from null.
    if (action == SQLITE_FUNCTION && function && (std::string(function) == "count" || std::string(function) == "max"))
        return SQLITE_DENY;
    return SQLITE_OK;
}

TEST(ScheduleDiagnostics, FailingChecksAroundTheInsertNeverFailTheCall)
{
    // A failed check after the row is in would make the page schedule it again.
    testing::TestDatabase database({ .extra_setup = [](sqlite3* handle) -> Result<void> {
        sqlite3_set_authorizer(handle, deny_counts, nullptr);
        return {};
    } });
    testing::CapturedLog log({ "kemra::dvr" }, spdlog::level::debug);
    auto id = add_schedule(*database.db, news_request());
    ASSERT_TRUE(id) << id.error().message;
    // This query uses count itself, so it needs a connection that does not carry the authorizer.
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM dvr_schedules"), 1);
    EXPECT_NE(log.text().find("Count failed: not authorized"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find(fmt::format("Added schedule {}: News", id.value())), std::string::npos);
}

TEST_P(Schedules, StatusChangesFollowTheirRules)
{
    auto waiting = add_schedule(db(), news_request()).value();
    auto running = add_schedule(db(), news_request()).value();
    // The clock moves again before the row completes, so a started_at written a second time would
    // show as T+900 instead of T+42.
    clock->store(T + 42);
    ASSERT_TRUE(update_schedule_status(db(), running, ScheduleStatus::Recording));
    EXPECT_EQ(get_schedule(db(), running).value()->started_at, T + 42);
    clock->store(T + 900);
    ASSERT_TRUE(update_schedule_status(db(), running, ScheduleStatus::Completed));
    EXPECT_EQ(get_schedule(db(), running).value()->started_at, T + 42);
    EXPECT_EQ(get_schedule(db(), running).value()->status, ScheduleStatus::Completed);

    testing::CapturedLog log({ "kemra::dvr" });
    // Going back from Completed to Recording is accepted, and it gives the cancel below a running
    // row to leave alone.
    ASSERT_TRUE(update_schedule_status(db(), running, ScheduleStatus::Recording));
    ASSERT_TRUE(cancel_schedule(db(), running)); // a recording schedule is not canceled here
    EXPECT_EQ(get_schedule(db(), running).value()->status, ScheduleStatus::Recording);
    ASSERT_TRUE(cancel_schedule(db(), waiting));
    EXPECT_EQ(get_schedule(db(), waiting).value()->status, ScheduleStatus::Canceled);
    EXPECT_NE(log.text().find(fmt::format("Canceled schedule {}", running)), std::string::npos);
    EXPECT_TRUE(cancel_schedule(db(), 99)); // unknown ids change nothing and succeed
    EXPECT_TRUE(update_schedule_status(db(), 99, ScheduleStatus::Failed));

    // An unknown stored text reads as scheduled but is neither counted nor due.
    database.exec(fmt::format("UPDATE dvr_schedules SET status = 'paused', scheduled_start = {} WHERE id = {}", T, waiting));
    // The row now has a padded start of T-60, so its time alone would make it due and only the
    // stored text keeps it out. The other row is Recording, which leaves the count at 0.
    EXPECT_EQ(get_schedule(db(), waiting).value()->status, ScheduleStatus::Scheduled);
    EXPECT_EQ(count_scheduled(db()).value(), 0);
    EXPECT_TRUE(get_scheduled_recordings(db(), T, 60, 300).value().empty());
}

TEST_P(Schedules, SettingsAndStreamUrlUpdatesWriteTheirColumnsAndKeepTheUrlOutOfTheLog)
{
    auto id = add_schedule(db(), news_request()).value();
    ASSERT_TRUE(update_schedule_status(db(), id, ScheduleStatus::Recording));
    testing::CapturedLog log({ "kemra::dvr" });
    // Passing no recurrence clears the stored daily instead of keeping it, and an end padding of 0
    // is stored as given, not replaced by a default.
    ASSERT_TRUE(update_schedule_settings(db(), id, 120, 0, std::nullopt));
    ASSERT_TRUE(update_stream_url(db(), id, "http://h/live/user/secret/2.ts"));
    auto schedule = get_schedule(db(), id).value().value();
    EXPECT_EQ(schedule.start_padding_sec, 120);
    EXPECT_EQ(schedule.end_padding_sec, 0);
    EXPECT_EQ(schedule.recurrence, std::nullopt);
    EXPECT_EQ(schedule.stream_url, "http://h/live/user/secret/2.ts");
    EXPECT_NE(log.text().find(fmt::format("Updated settings for schedule {}: start=120, end=0, recurrence=None", id)), std::string::npos);
    EXPECT_EQ(log.text().find("secret"), std::string::npos);

    ASSERT_TRUE(update_schedule_settings(db(), id, 60, 300, std::string("weekly")));
    EXPECT_NE(log.text().find("recurrence=Some(\"weekly\")"), std::string::npos);
}

TEST(ScheduleStatus, TextsAndNamesRoundTrip)
{
    // The list is written by hand, so a new status is covered only once it is added here.
    for (auto status : { ScheduleStatus::Scheduled, ScheduleStatus::Recording, ScheduleStatus::Completed, ScheduleStatus::Failed,
             ScheduleStatus::Canceled })
        EXPECT_EQ(schedule_status_from_text(schedule_status_text(status)), status);
    EXPECT_EQ(schedule_status_text(ScheduleStatus::Canceled), "canceled");
    EXPECT_EQ(schedule_status_name(ScheduleStatus::Canceled), "Canceled");
    // The spelling with a double l is unknown text and falls back to Scheduled, as 'paused' does
    // when read from a row.
    EXPECT_EQ(schedule_status_from_text("cancelled"), ScheduleStatus::Scheduled);
}

}
}

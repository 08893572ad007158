/*
 * Checks the store of recordings: adding a row, updating it, listing, reading and deleting it,
 * plus the channel lookup and the status texts. The cases go through the public functions, and use
 * raw SQL where a row is needed that those functions would not write, such as one with an unknown
 * status or a NULL start. Times come from a clock the tests set, so an end stamp can be compared
 * exactly. A missing row is mostly a success with an empty answer, whereas a value that cannot be
 * read is an error.
 */
#include "dvr/recordings.h"
#include "dvr/store_origins.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

namespace kemra::dvr {
namespace {

using Recordings = StoreTest;
KEMRA_BOTH_ORIGINS(Recordings);

// The scheduled start is a minute before T, so a test can tell it from the actual start, which is
// taken from the clock. The filename stays a.ts whatever the path.
NewRecording recording_at(std::string_view path)
{
    return NewRecording { 7, path, "a.ts", "One", "News", T - 60, T + 1800 };
}

// A finished row as an older run or the page left it; answers its id.
std::int64_t insert_finished(const testing::TestDatabase& database, const std::string& path, const std::string& status,
    const std::string& actual_end, const std::string& scheduled_start = "1")
{
    // Both time arguments are pasted in unquoted, so a caller can pass a number or NULL. The
    // status is free text and need not be one that the enum knows.
    database.exec(fmt::format("INSERT INTO dvr_recordings (file_path, filename, channel_name, program_title, scheduled_start, "
                              "scheduled_end, actual_start, actual_end, status, created_at) "
                              "VALUES ('{}', 'f.ts', 'One', 'News', {}, 2, 1, {}, '{}', 1)",
        path, scheduled_start, actual_end, status));
    // The row just inserted has the highest id, as nothing else writes to the table in between.
    return database.count("SELECT MAX(id) FROM dvr_recordings");
}

TEST_P(Recordings, NewRowReadsBackAsRecordingWithTheTablesDefaults)
{
    testing::CapturedLog log({ "kemra::dvr" });
    auto id = add_recording(db(), recording_at("/rec/a.ts"));
    ASSERT_TRUE(id) << id.error().message;
    EXPECT_NE(log.text().find(fmt::format("Added recording {} for schedule 7", id.value())), std::string::npos);
    auto read = get_recording(db(), id.value());
    // Two things are checked here: the read itself worked, and the optional inside holds a row.
    ASSERT_TRUE(read && read.value()) << (read ? "none" : read.error().message);
    const auto& row = *read.value();
    EXPECT_EQ(row.schedule_id, 7);
    EXPECT_EQ(row.file_path, "/rec/a.ts");
    EXPECT_EQ(row.status, RecordingStatus::Recording);
    // The actual start is the clock's T, not the scheduled T - 60.
    EXPECT_EQ(row.actual_start, T);
    EXPECT_EQ(row.created_at, T);
    EXPECT_EQ(row.actual_end, std::nullopt);
    EXPECT_EQ(row.auto_delete_policy, "space_needed");
    EXPECT_EQ(row.stop_reason, std::nullopt);

    // An unknown id is no error, just an empty optional.
    EXPECT_FALSE(get_recording(db(), 99).value());
    EXPECT_TRUE(recording_path_exists(db(), "/rec/a.ts").value());
    // Paths are compared case-sensitively, so A.ts and a.ts are two different files.
    EXPECT_FALSE(recording_path_exists(db(), "/rec/A.ts").value());
    // The table allows each file path once, and a second insert passes on SQLite's own message.
    auto twice = add_recording(db(), recording_at("/rec/a.ts"));
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().message.find("UNIQUE constraint failed: dvr_recordings.file_path"), std::string::npos);
}

TEST_P(Recordings, StatusUpdateWritesEachColumnByItsRule)
{
    auto id = add_recording(db(), recording_at("/rec/a.ts")).value();
    ASSERT_TRUE(update_stream_info(db(), id, stream_type::HLS, reconnect_strategy::AGGRESSIVE));
    // The clock moves before each update, so the end stamp shows which of them wrote it: T + 100,
    // then still T + 100, then T + 300.
    clock->store(T + 100);
    ASSERT_TRUE(update_recording_status(db(), id, RecordingStatus::Partial, 5000, std::string("stream dropped"), std::string(stop_reason::STREAM_ENDED)));
    auto first = get_recording(db(), id).value().value();
    EXPECT_EQ(first.status, RecordingStatus::Partial);
    EXPECT_EQ(first.size_bytes, 5000);
    EXPECT_EQ(first.error_message, "stream dropped");
    EXPECT_EQ(first.stop_reason, "stream_ended");
    EXPECT_EQ(first.actual_end, T + 100);
    EXPECT_EQ(first.stream_type, "hls");
    EXPECT_EQ(first.reconnect_strategy, "aggressive");

    // Recording leaves the end; no size or reason keeps the stored ones; no message clears it.
    clock->store(T + 200);
    ASSERT_TRUE(update_recording_status(db(), id, RecordingStatus::Recording, std::nullopt, std::nullopt, std::nullopt));
    auto second = get_recording(db(), id).value().value();
    EXPECT_EQ(second.status, RecordingStatus::Recording);
    EXPECT_EQ(second.actual_end, T + 100);
    EXPECT_EQ(second.size_bytes, 5000);
    EXPECT_EQ(second.error_message, std::nullopt);
    EXPECT_EQ(second.stop_reason, "stream_ended");

    // Every final status stamps the end again.
    clock->store(T + 300);
    // Only the end may move here; the start and the schedule id set at the insert have to survive
    // all three updates.
    ASSERT_TRUE(update_recording_status(db(), id, RecordingStatus::Failed, std::nullopt, std::nullopt, std::nullopt));
    auto third = get_recording(db(), id).value().value();
    EXPECT_EQ(third.actual_end, T + 300);
    EXPECT_EQ(third.actual_start, T);
    EXPECT_EQ(third.schedule_id, 7);
}

TEST_P(Recordings, CompletedListIsNewestEndFirstAndSkipsWhatItCannotRead)
{
    auto late = insert_finished(database, "/r/500.ts", "completed", "500");
    auto open = insert_finished(database, "/r/null.ts", "partial", "NULL");
    auto early = insert_finished(database, "/r/300.ts", "completed", "300");
    // With ends of 900 and 800, this row and the aborted one would head the list if their status
    // were accepted. The filter wants the exact text, so neither appears.
    auto capital = insert_finished(database, "/r/cap.ts", "Completed", "900");
    auto aborted = insert_finished(database, "/r/abort.ts", "aborted", "800");
    insert_finished(database, "/r/failed.ts", "failed", "700");
    // The end of 600 would put this row first, but its scheduled start is NULL. One bad row must
    // not cost the page the whole list, so it is skipped and logged.
    auto unreadable = insert_finished(database, "/r/nostart.ts", "completed", "600", "NULL");
    testing::CapturedLog log({ "kemra::dvr" });

    auto listed = get_completed_recordings(db());
    ASSERT_TRUE(listed) << listed.error().message;
    std::vector<std::int64_t> ids;
    for (const auto& row : listed.value())
        ids.push_back(row.id);
    // Ends of 500 and 300 come in falling order, and the row without an end goes last. The partial
    // recording counts as finished, the failed one does not.
    EXPECT_EQ(ids, (std::vector<std::int64_t> { late, early, open }));
    EXPECT_NE(log.text().find(fmt::format("Skipping unreadable recording {}: Invalid column type Null at column scheduled_start", unreadable)),
        std::string::npos)
        << log.text();

    // A status text outside the known four is read as Failed rather than making the row
    // unreadable.
    EXPECT_EQ(get_recording(db(), capital).value()->status, RecordingStatus::Failed);
    EXPECT_EQ(get_recording(db(), aborted).value()->status, RecordingStatus::Failed);
    auto failed = get_recording(db(), unreadable);
    // Asked for by id, the row that the list skipped gives an error, as there is nothing else to
    // return.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Invalid column type Null at column scheduled_start: Integer expected");
}

TEST_P(Recordings, DeleteAnswersThePathsOfTheRowItRemoved)
{
    auto id = add_recording(db(), recording_at("/rec/a.ts")).value();
    auto with_thumb = add_recording(db(), recording_at("/rec/b.ts")).value();
    ASSERT_TRUE(update_thumbnail_path(db(), with_thumb, "/rec/.thumbnails/b.jpg"));

    testing::CapturedLog log({ "kemra::dvr" });
    // The paths are answered because the row is gone afterwards and the caller could no longer
    // look them up. A recording without a thumbnail leaves the second one empty.
    EXPECT_EQ(delete_recording_record(db(), id).value(), (DeletedRecordingPaths { "/rec/a.ts", std::nullopt }));
    EXPECT_EQ(delete_recording_record(db(), with_thumb).value(), (DeletedRecordingPaths { "/rec/b.ts", "/rec/.thumbnails/b.jpg" }));
    // Deleting an id that does not exist succeeds with empty paths, and the log line is written
    // all the same.
    EXPECT_EQ(delete_recording_record(db(), 99).value(), DeletedRecordingPaths {});
    EXPECT_NE(log.text().find("Deleted recording 99 from database"), std::string::npos);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM dvr_recordings"), 0);
}

TEST_P(Recordings, SingleColumnUpdatesChangeOnlyTheirColumns)
{
    auto id = add_recording(db(), recording_at("/rec/a.ts")).value();
    ASSERT_TRUE(update_recording_title(db(), id, "Evening News"));
    ASSERT_TRUE(update_recording_size(db(), id, 42));
    auto row = get_recording(db(), id).value().value();
    EXPECT_EQ(row.program_title, "Evening News");
    EXPECT_EQ(row.size_bytes, 42);
    // Path, filename and size change together, as when a .ts gives way to an .mp4. The title set
    // earlier must stay.
    ASSERT_TRUE(update_recording_file(db(), id, "/rec/a.mp4", "a.mp4", 40));
    row = get_recording(db(), id).value().value();
    EXPECT_EQ(row.file_path, "/rec/a.mp4");
    EXPECT_EQ(row.filename, "a.mp4");
    EXPECT_EQ(row.size_bytes, 40);
    EXPECT_EQ(row.program_title, "Evening News");
    // An update that matches no row still reports success, so callers cannot use the result to
    // learn whether the recording exists.
    EXPECT_TRUE(update_recording_title(db(), 99, "nobody"));
}

TEST_P(Recordings, ChannelLookupPrefersAnAliasThatIsNotEmpty)
{
    // A NULL or empty alias falls back to the name. A single blank is not empty, so channel c is
    // called " ". Channel e has an alias but no name, and that still ends in an error.
    database.exec("INSERT INTO channels (stream_id, name, alias) VALUES ('a', 'BBC One', NULL), ('b', 'BBC Two', ''), "
                  "('c', 'BBC Three', ' '), ('d', 'BBC Four', 'Four'), ('e', NULL, 'Five')");
    struct Case {
        const char* stream_id;
        const char* name;
    };
    for (const auto& c : { Case { "a", "BBC One" }, Case { "b", "BBC Two" }, Case { "c", " " }, Case { "d", "Four" } }) {
        auto channel = get_channel(db(), c.stream_id);
        ASSERT_TRUE(channel && channel.value()) << c.stream_id;
        EXPECT_EQ(*channel.value(), (DvrChannel { c.stream_id, c.name }));
    }
    EXPECT_FALSE(get_channel(db(), "zz").value());
    EXPECT_EQ(get_channel(db(), "e").error().message, "Invalid column type Null at column name: Text expected");
}

TEST(RecordingStatus, OnlyTheFourExactTextsParse)
{
    // Writing a status as text and parsing it again must give the same status for all four values.
    for (auto status : { RecordingStatus::Recording, RecordingStatus::Completed, RecordingStatus::Failed, RecordingStatus::Partial })
        EXPECT_EQ(parse_recording_status(recording_status_text(status)).value(), status);
    EXPECT_EQ(recording_status_name(RecordingStatus::Partial), "Partial");
    // The parser rejects the capital letter, while get_recording turns the same stored text into
    // Failed.
    EXPECT_EQ(parse_recording_status("Completed").error().message, "Unknown recording status: Completed");
    EXPECT_FALSE(parse_recording_status(" failed"));
}

}
}

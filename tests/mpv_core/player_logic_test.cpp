#include "mpv_core/log_lines.h"
#include "mpv_core/player_events.h"
#include "mpv_core/player_tasks_logic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kemra::mpv_core {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Emitted {
    std::vector<std::pair<std::string, Json>> events;

    EmitEvent sink()
    {
        return [this](std::string_view name, const Json& payload) { events.emplace_back(std::string(name), payload); };
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& [name, payload] : events)
            out.push_back(name);
        return out;
    }
};

TEST(PlayerEvents, HttpErrorLineSuppressesTheGenericErrorEvenWhenItArrivesAfterTheEndOfFile)
{
    Emitted out;
    auto lines = std::make_shared<LogLines>();
    PlayerEventHandler handler(out.sink(), lines);
    handler.on_start_file();
    // libmpv's order for a failed open: the end of file first, the log lines after.
    handler.on_end_file_error(0, 0);
    handler.on_log_message("ffmpeg", "warn", "http: HTTP error 404 Not Found\n");
    handler.on_log_message("ffmpeg", "warn", "http: HTTP error 404 Not Found\n");
    handler.on_drained();
    EXPECT_THAT(out.names(), ElementsAre("mpv-http-error", "mpv-end-file", "mpv-stream-ended"));
    EXPECT_EQ(out.events[0].second, "Stream Not Found (404)");
    EXPECT_EQ(out.events[1].second, Json::parse(R"({"reason":"error","fileError":"","position":0.0,"duration":0.0})"));
    EXPECT_EQ(out.events[2].second, nullptr);
    EXPECT_THAT(lines->copy(), ElementsAre("[ffmpeg:warn] http: HTTP error 404 Not Found",
                                   "[ffmpeg:warn] http: HTTP error 404 Not Found"));
}

TEST(PlayerEvents, EndOfFileWithoutHttpErrorGivesTheGenericMessageFirst)
{
    Emitted out;
    PlayerEventHandler handler(out.sink(), std::make_shared<LogLines>());
    handler.on_start_file();
    handler.on_end_file_error(12.5, 30);
    handler.on_drained();
    EXPECT_THAT(out.names(), ElementsAre("mpv-end-file-error", "mpv-end-file", "mpv-stream-ended"));
    EXPECT_EQ(out.events[0].second, "Stream Error: Unknown playback error");
    EXPECT_EQ(out.events[1].second["position"], 12.5);
}

TEST(PlayerEvents, TheSameHttpErrorIsSentAgainForTheNextFile)
{
    Emitted out;
    PlayerEventHandler handler(out.sink(), std::make_shared<LogLines>());
    handler.on_start_file();
    handler.on_log_message("ffmpeg", "warn", "HTTP error 403 Forbidden");
    handler.on_log_message("ffmpeg", "warn", "HTTP error 403 Forbidden");
    handler.on_log_message("ffmpeg", "warn", "HTTP error 404 Not Found");
    handler.on_end_file_error(0, 0);
    // The next file starts in the same batch: the ended file is settled first.
    handler.on_start_file();
    handler.on_log_message("ffmpeg", "warn", "HTTP error 403 Forbidden");
    handler.on_file_loaded();
    handler.on_drained();
    EXPECT_THAT(out.names(), ElementsAre("mpv-http-error", "mpv-http-error", "mpv-end-file", "mpv-stream-ended",
                                 "mpv-http-error", "mpv-file-loaded"));
    EXPECT_EQ(out.events[4].second, "Access Denied (403): Stream blocked by server");
}

TEST(PlayerEvents, LogLinesAreCappedAndCarryNoCredentials)
{
    auto lines = std::make_shared<LogLines>();
    PlayerEventHandler handler([](std::string_view, const Json&) {}, lines);
    handler.on_log_message("stream", "error", "Failed to open http://bob:secret@host/live/bob/secret/1.ts?token=abc \n");
    auto first = lines->copy().front();
    EXPECT_EQ(first.find("secret"), std::string::npos) << first;
    EXPECT_EQ(first.find("abc"), std::string::npos) << first;
    EXPECT_TRUE(first.starts_with("[stream:error] Failed to open http://")) << first;
    for (int i = 1; i <= static_cast<int>(LogLines::CAPACITY); ++i)
        handler.on_log_message("x", "warn", std::to_string(i));
    auto all = lines->copy();
    EXPECT_EQ(all.size(), LogLines::CAPACITY);
    EXPECT_EQ(all.front(), "[x:warn] 1");
    EXPECT_EQ(all.back(), "[x:warn] 8000");
}

StatusReading playing_at(double time_pos)
{
    StatusReading r;
    r.pause = false;
    r.core_idle = false;
    r.time_pos = time_pos;
    return r;
}

std::vector<std::string> names(const std::vector<std::pair<std::string_view, Json>>& emitted)
{
    std::vector<std::string> out;
    for (const auto& [name, payload] : emitted)
        out.emplace_back(name);
    return out;
}

TEST(StatusTracker, RestartSeekAndEndOfStreamOnEdges)
{
    StatusTracker tracker;
    EXPECT_THAT(names(tracker.cycle(playing_at(30.0))), ElementsAre("mpv-playback-restart", "mpv-seek", "mpv-status"));
    EXPECT_THAT(names(tracker.cycle(playing_at(32.0))), ElementsAre("mpv-status")) << "2.0 s is not a seek";
    EXPECT_THAT(names(tracker.cycle(playing_at(34.01))), ElementsAre("mpv-seek", "mpv-status"));
    auto idle = playing_at(90.0);
    idle.core_idle = true;
    EXPECT_THAT(names(tracker.cycle(idle)), ElementsAre("mpv-status")) << "no seek while idle";

    auto at_end = playing_at(90.5);
    at_end.eof_reached = true;
    at_end.duration = 90.5;
    auto first = tracker.cycle(at_end);
    EXPECT_THAT(names(first), ElementsAre("mpv-playback-restart", "mpv-end-file", "mpv-stream-ended", "mpv-status"));
    EXPECT_EQ(first[1].second, Json::parse(R"({"reason":"eof","position":90.5,"duration":90.5})"));
    EXPECT_THAT(names(tracker.cycle(at_end)), ElementsAre("mpv-status")) << "eof staying true is reported once";
}

TEST(StatusTracker, TimeshiftWindow)
{
    struct Case {
        const char* name;
        std::optional<double> duration, start, end;
        std::optional<Json> expected;
    };
    const Case cases[] = {
        { "unreadable cache duration", std::nullopt, 1.0, 9.0, std::nullopt },
        { "both ends", 6.0, 2.0, 10.0,
            Json::parse(R"({"cacheStart":2.0,"cacheEnd":10.0,"timePos":5.0,"behindLive":5.0,"cachedDuration":8.0})") },
        { "cache end unreadable", 3.0, 2.0, std::nullopt,
            Json::parse(R"({"cacheStart":2.0,"cacheEnd":8.0,"timePos":5.0,"behindLive":3.0,"cachedDuration":6.0})") },
        { "start unreadable counts from 0, duration wins when larger", 20.0, std::nullopt, 7.0,
            Json::parse(R"({"cacheStart":0.0,"cacheEnd":7.0,"timePos":5.0,"behindLive":2.0,"cachedDuration":20.0})") },
        { "behind live is at least 0", 1.0, 1.0, 4.0,
            Json::parse(R"({"cacheStart":1.0,"cacheEnd":4.0,"timePos":5.0,"behindLive":0.0,"cachedDuration":3.0})") },
        { "an empty window sends nothing", 0.0, 5.0, 5.0, std::nullopt },
    };
    for (const auto& c : cases) {
        StatusTracker tracker;
        auto reading = playing_at(5.0);
        reading.cache_duration = c.duration;
        reading.cache_start = c.start;
        reading.cache_end = c.end;
        std::optional<Json> update;
        for (const auto& [name, payload] : tracker.cycle(reading)) {
            if (name == "timeshift-update")
                update = payload;
        }
        EXPECT_EQ(update, c.expected) << c.name;
    }
}

TEST(PlaybackStatus, EveryKeyIsPresentAndNonFiniteNumbersAreNull)
{
    PlaybackStatus status;
    status.volume = std::numeric_limits<double>::quiet_NaN();
    status.duration = std::numeric_limits<double>::infinity();
    Json json = status;
    EXPECT_EQ(json, Json::parse(R"({"playing":false,"volume":null,"muted":false,"position":0.0,"duration":null,
        "pausedForCache":false,"coreIdle":true,"eofReached":false,"videoFormat":null,"videoTrackId":null})"));
    status.video_format = "h264";
    status.video_track_id = false;
    json = status;
    EXPECT_EQ(json["videoFormat"], "h264");
    EXPECT_EQ(json["videoTrackId"], false);
}

}
}

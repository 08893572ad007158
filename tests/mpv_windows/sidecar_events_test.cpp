/*
 * Feeds mpv events straight into a SidecarEventTranslator, with no socket or process, and checks
 * the events and command lines that come out. The Translator wrapper records both outputs in
 * order; change() sends a property change and event() sends the other kinds. The translator
 * remembers property values between calls, so later results depend on earlier changes. For that
 * reason each table case builds a new one, and a test clears the recorded events when only the
 * later ones matter.
 */
#include "mpv_windows/sidecar_events.h"

#include <gtest/gtest.h>

namespace kemra::mpv_windows {
namespace {

struct Emitted {
    std::string name;
    Json payload;
};

// A translator whose events and queued lines the test reads back.
struct Translator {
    // Both vectors come before the translator so that they outlive it. Its callbacks capture this,
    // so a Translator has to stay where it was built.
    std::vector<Emitted> emitted;
    std::vector<std::string> sent;
    SidecarEventTranslator translator {
        [this](std::string_view name, const Json& payload) { emitted.push_back({ std::string(name), payload }); },
        [this](std::string line) { sent.push_back(std::move(line)); },
    };

    void change(const std::string& name, const Json& data)
    {
        // JSON null stands for a change without data and is passed as no value. A JSON false is
        // still data, which the vid case relies on.
        translator.handle(MpvEvent { "property-change", name, data.is_null() ? std::nullopt : std::optional(data) });
    }
    void event(const std::string& name, std::optional<std::string> reason = std::nullopt,
        std::optional<std::string> file_error = std::nullopt)
    {
        // The two fixed empty values sit where change() passes the property name and its data.
        translator.handle(MpvEvent { name, std::nullopt, std::nullopt, reason, file_error });
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : emitted)
            out.push_back(e.name);
        return out;
    }
    // Searches from the newest event back. It returns null when nothing matches, which looks the
    // same as an event with a null payload such as mpv-stream-ended, so check names() for those.
    Json last(const std::string& name) const
    {
        for (auto it = emitted.rbegin(); it != emitted.rend(); ++it) {
            if (it->name == name)
                return it->payload;
        }
        return Json();
    }
};

TEST(SidecarEventsTest, FirstStatusShowsTheDefaults)
{
    Translator t;
    // A status is sent in answer to a change, so one is needed here. Pause false gives playing
    // true, and the other fields still show their starting values.
    t.change("pause", false);
    EXPECT_EQ(t.last("mpv-status"),
        Json::parse(R"({"playing":true,"volume":100.0,"muted":false,"position":0.0,"duration":0.0,
            "pausedForCache":false,"coreIdle":true,"eofReached":false,"videoFormat":null,"videoTrackId":null})"));
}

TEST(SidecarEventsTest, PropertyChangesUpdateTheStatus)
{
    struct Case {
        std::string name;
        Json data;
        std::string key;
        Json expected;
    };
    // Playing is the reverse of pause. Numbers come out as doubles, vid passes through as false or
    // a number, and a video format that is not a string becomes null.
    const std::vector<Case> cases {
        { "pause", true, "playing", false },
        { "pause", "yes", "playing", true }, // only JSON true counts as true
        { "mute", true, "muted", true },
        { "core-idle", false, "coreIdle", false },
        { "paused-for-cache", true, "pausedForCache", true },
        { "volume", 55, "volume", 55.0 },
        { "volume", "loud", "volume", 100.0 },
        { "time-pos", 12.5, "position", 12.5 },
        { "duration", 3600, "duration", 3600.0 },
        { "vid", false, "videoTrackId", false },
        { "vid", 2, "videoTrackId", 2 },
        { "video-format", "h264", "videoFormat", "h264" },
        { "video-format", 7, "videoFormat", nullptr },
    };
    for (const auto& c : cases) {
        Translator t;
        // Starting from 80 shows what a volume of the wrong type does: "loud" gives the default
        // 100 and does not keep the earlier 80.
        t.change("volume", 80);
        t.change(c.name, c.data);
        EXPECT_EQ(t.last("mpv-status")[c.key], c.expected) << c.name << " " << c.data;
    }
}

TEST(SidecarEventsTest, AChangeWithoutDataIsIgnored)
{
    Translator t;
    t.change("time-pos", 42);
    t.change("time-pos", nullptr); // mpv: the property became unavailable
    t.change("volume", nullptr);
    // The single event comes from the first change. The two without data neither send a status nor
    // reset a value: position stays 42 and volume stays at its default.
    ASSERT_EQ(t.emitted.size(), 1u);
    EXPECT_EQ(t.last("mpv-status")["position"], 42.0);
    EXPECT_EQ(t.last("mpv-status")["volume"], 100.0);
}

TEST(SidecarEventsTest, CacheStateGivesTheTimeshiftWindowBeforeTheStatus)
{
    struct Case {
        Json cache;
        double position;
        // The exact timeshift payload, or none when the cache state must not produce one.
        std::optional<Json> update;
    };
    // behindLive is the cache end minus the position, held at zero or above: 70 - 65 = 5, while 70
    // - 80 gives 0. cachedDuration is 70 - 10 = 60. A missing end, an empty window (30 to 30) or
    // an array gives no update.
    const std::vector<Case> cases {
        { { { "cache-start", 10 }, { "cache-end", 70 } }, 65,
            Json { { "cacheStart", 10.0 }, { "cacheEnd", 70.0 }, { "timePos", 65.0 }, { "behindLive", 5.0 },
                { "cachedDuration", 60.0 } } },
        { { { "cache-start", 10 }, { "cache-end", 70 } }, 80,
            Json { { "cacheStart", 10.0 }, { "cacheEnd", 70.0 }, { "timePos", 80.0 }, { "behindLive", 0.0 },
                { "cachedDuration", 60.0 } } },
        { { { "cache-start", 10 } }, 5, std::nullopt },
        { { { "cache-start", 30 }, { "cache-end", 30 } }, 5, std::nullopt },
        { Json::array({ 1, 2 }), 5, std::nullopt },
    };
    for (const auto& c : cases) {
        Translator t;
        t.change("time-pos", c.position);
        // Drops the status caused by time-pos, leaving just the events of the cache change.
        t.emitted.clear();
        t.change("demuxer-cache-state", c.cache);
        if (c.update) {
            ASSERT_EQ(t.names(), (std::vector<std::string> { "timeshift-update", "mpv-status" })) << c.cache;
            EXPECT_EQ(t.emitted[0].payload, *c.update);
        } else {
            EXPECT_EQ(t.names(), std::vector<std::string> { "mpv-status" }) << c.cache;
        }
    }
}

TEST(SidecarEventsTest, EofReachedReportsTheEndOncePerTurnToTrue)
{
    Translator t;
    t.change("time-pos", 19.5);
    t.change("duration", 20);
    t.emitted.clear();
    for (bool reached : { true, true, false, true })
        t.change("eof-reached", reached);
    // The first true gives the two end events and a status. The repeated true and the false give
    // one status each, and the false arms the report again, so the last true gives three more: 3 +
    // 1 + 1 + 3 = 8.
    EXPECT_EQ(t.names(),
        (std::vector<std::string> { "mpv-end-file", "mpv-stream-ended", "mpv-status", "mpv-status", "mpv-status",
            "mpv-end-file", "mpv-stream-ended", "mpv-status" }));
    // Position and duration come from the changes remembered above, not from the eof-reached
    // event.
    EXPECT_EQ(t.emitted[0].payload,
        Json::parse(R"({"reason":"eof","fileError":"","position":19.5,"duration":20.0})"));
    EXPECT_EQ(t.emitted[1].payload, nullptr);
    EXPECT_EQ(t.last("mpv-status")["eofReached"], true);
}

TEST(SidecarEventsTest, EndFileByReason)
{
    struct Case {
        std::optional<std::string> reason;
        std::optional<std::string> file_error;
        std::vector<std::string> names;
        std::string message;
    };
    // A stop, a quit or a missing reason is no stream end, so the page gets just mpv-end-file. For
    // an error, the message goes out before mpv-stream-ended; the 403 text is replaced by a fixed
    // sentence, while other text gets the prefix "Stream Error: ".
    const std::vector<Case> cases {
        { "stop", std::nullopt, { "mpv-end-file" }, "" },
        { "quit", std::nullopt, { "mpv-end-file" }, "" },
        { "eof", std::nullopt, { "mpv-end-file", "mpv-stream-ended" }, "" },
        { "network", std::nullopt, { "mpv-end-file", "mpv-stream-ended" }, "" },
        { "error", "odd failure", { "mpv-end-file", "mpv-end-file-error", "mpv-stream-ended" },
            "Stream Error: odd failure" },
        { "error", "HTTP error 403 Forbidden", { "mpv-end-file", "mpv-end-file-error", "mpv-stream-ended" },
            "Access Denied (403): Stream blocked by server" },
        { std::nullopt, std::nullopt, { "mpv-end-file" }, "" },
    };
    for (const auto& c : cases) {
        Translator t;
        t.event("end-file", c.reason, c.file_error);
        EXPECT_EQ(t.names(), c.names) << c.reason.value_or("(none)");
        // A missing reason or file error reaches the page as an empty string, not as null.
        EXPECT_EQ(t.emitted[0].payload["reason"], c.reason.value_or(""));
        EXPECT_EQ(t.emitted[0].payload["fileError"], c.file_error.value_or(""));
        if (!c.message.empty()) {
            EXPECT_EQ(t.last("mpv-end-file-error"), c.message);
        }
    }
}

TEST(SidecarEventsTest, PlainEventsAndFileLoadTurnSubtitlesOff)
{
    Translator t;
    for (const char* name : { "seek", "playback-restart", "file-loaded", "idle", "shutdown" })
        t.event(name);
    // Five events go in and three come out, because idle and shutdown have no counterpart for the
    // page.
    EXPECT_EQ(t.names(), (std::vector<std::string> { "mpv-seek", "mpv-playback-restart", "mpv-file-loaded" }));
    for (const auto& e : t.emitted)
        EXPECT_EQ(e.payload, true);
    // One line is queued for the five events. It has no request_id, so no waiting request can be
    // matched to its reply.
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0], R"({"command":["set_property","sid","no"]})");
}

}
}

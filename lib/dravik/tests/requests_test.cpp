// What the receiver and media channels send, and how their reply waits end,
// against a scripted link.
#include "cast_channel.pb.h"
#include "namespaces.h"
#include "render.h"
#include "scripted_stream.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dravik {
namespace {

using testing::frame_of;
using testing::ScriptedStream;

// Both namespaces go through this helper, so receiver replies carry the same web-1 and sender-0
// ids as media ones. Should encoding fail, frame_of gives an empty string, and an empty script
// step reads as zero bytes, which looks like the end of the stream.
std::string frame(const std::string& ns, const std::string& payload)
{
    return frame_of({ ns, "web-1", "sender-0", payload });
}

// One element of a media status array. Doubled braces are fmt's escape for a literal brace, so
// just the session, time and content id are filled in. The content id goes in unescaped and must
// hold no quote or backslash.
std::string entry(int session, const std::string& content_id = "mono.m3u8", double time = 0)
{
    return fmt::format(R"({{"mediaSessionId":{},"playbackRate":1,"playerState":"PLAYING","supportedMediaCommands":15,"currentTime":{},"media":{{"contentId":"{}","contentType":"application/x-mpegURL"}}}})",
        session, time, content_id);
}

// Request id 0 marks a status that answers no request: the cases use it both for a status that
// must be put aside and for one that ends a LOAD.
std::string media_status(int request_id, const std::vector<std::string>& entries)
{
    std::string list;
    // The comma goes before each entry but the first, so neither an empty nor a one-entry list
    // gets a stray one, which JSON forbids.
    for (const auto& e : entries)
        list += (list.empty() ? "" : ",") + e;
    return frame(MEDIA, fmt::format(R"({{"type":"MEDIA_STATUS","requestId":{},"status":[{}]}})", request_id, list));
}

// Each application's ids are derived from its app id, so a test can tell from the result which one
// was picked: X gives session-X and web-X. The volume is fixed at level 0.25 and muted, whatever
// was requested.
std::string receiver_status(int request_id, const std::vector<std::string>& app_ids)
{
    std::string apps;
    // Repeated ids stay separate applications, in the order given.
    for (const auto& id : app_ids)
        apps += (apps.empty() ? "" : ",")
            + fmt::format(R"({{"appId":"{}","sessionId":"session-{}","transportId":"web-{}","displayName":"D","statusText":""}})", id, id, id);
    return frame(RECEIVER,
        fmt::format(R"({{"requestId":{},"type":"RECEIVER_STATUS","status":{{"applications":[{}],"volume":{{"level":0.25,"muted":true}}}}}})",
            request_id, apps));
}

// Ties a client to a scripted stream and keeps hold of the stream's state, so a test can load
// replies beforehand and read the written bytes afterwards. A new Link means a new client, whose
// first request id is 1.
struct Link {
    // Has to stay above client: members are built in declaration order, and client's initializer
    // passes this pointer to make().
    std::shared_ptr<ScriptedStream::Shared> shared = std::make_shared<ScriptedStream::Shared>();
    CastDeviceClient client;

    // The script is filled after the client has been built, so building it cannot use up a reply.
    // With no frames given, a read reports the end of the stream.
    explicit Link(std::vector<std::string> frames = {})
        : client(make(shared))
    {
        // One frame per script step. The stream may hand a step out over several reads, since a
        // read gets no more than it asks for and the remainder stays at the front.
        for (auto& f : frames)
            shared->script.push_back(std::move(f));
    }
    // Static, as it runs from the initializer list while the Link is still being built. The client
    // gets the stream itself; the test shares only its state.
    static CastDeviceClient make(const std::shared_ptr<ScriptedStream::Shared>& shared)
    {
        return cast_device_new(std::make_unique<ScriptedStream>(shared));
    }

    // Decodes the bytes written so far back into messages, in sending order. Nothing is consumed,
    // so a second call starts again at the first message.
    std::vector<pb::CastMessage> sent() const
    {
        std::vector<pb::CastMessage> out;
        std::string_view rest = shared->written;
        // A frame is a 4-byte length followed by that many bytes of protobuf, so with fewer than 4
        // bytes left there is no further frame.
        while (rest.size() >= 4) {
            std::uint8_t prefix[4];
            std::copy_n(rest.begin(), 4, prefix);
            std::uint32_t length = read_frame_length(prefix);
            pb::CastMessage record;
            record.ParseFromArray(rest.data() + 4, static_cast<int>(length));
            out.push_back(record);
            // The length does not count its own 4 bytes: a 60-byte body moves the view on by 64.
            rest.remove_prefix(4 + length);
        }
        return out;
    }
    std::string last_payload() const { return sent().back().payload_utf8(); }
    // What the receive road hands out next, as namespace and payload.
    std::vector<std::string> queued()
    {
        // Reading empties the queue, so a test that also wants its length from the client has to
        // ask for that first.
        std::vector<std::string> out;
        // Going by the count ends the loop before a receive that would find nothing put aside; the
        // unchecked value() below relies on that.
        while (client.message_manager->queued() > 0) {
            auto message = client.message_manager->receive_message();
            out.push_back(message.value().text());
        }
        return out;
    }
};

// A live item without a duration. Its content id equals the default of entry(), and it is by this
// id that a status with request id 0 can be matched to a load.
Media mono(std::optional<MediaMetadata> metadata = std::nullopt)
{
    return { "mono.m3u8", MediaStreamType::LIVE, "application/x-mpegURL", std::move(metadata), std::nullopt };
}

// Compares whole strings rather than parsed JSON, so key order, the 0.0 form of whole numbers and
// the choice between null and a left-out key are all pinned. The calls' results are dropped: with
// no scripted reply the wait fails at the end of the stream, after the request has been written.
TEST(Requests, PayloadsAreWrittenInTheirKeyOrder)
{
    // JSON has no form for NaN; the cases expect null in its place, for a seek time and a volume
    // level alike.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        // A std::function rather than a function pointer, because some of the lambdas capture nan.
        std::function<void(CastDeviceClient&)> call;
        const char* ns;
        const char* destination;
        const char* payload;
    };
    // Absent values are not treated alike. SEEK writes null for a missing time or resume state,
    // and SET_VOLUME writes null for whichever of level and muted is not being set, while
    // GET_STATUS drops mediaSessionId and LOAD drops metadata and duration altogether. Values are
    // not clamped either: session -1 and level 1.5 go out as given.
    const Case cases[] = {
        { "LOAD with generic title and subtitle",
            [](CastDeviceClient& c) {
                (void)c.media.media_load("web-7", "abc", mono(GenericMetadata { "Title", "Subtitle", {}, std::nullopt }));
            },
            "urn:x-cast:com.google.cast.media", "web-7",
            R"({"requestId":1,"sessionId":"abc","type":"LOAD","media":{"contentId":"mono.m3u8","streamType":"LIVE","contentType":"application/x-mpegURL","metadata":{"metadataType":0,"title":"Title","subtitle":"Subtitle","images":[]}},"currentTime":0.0,"customData":{},"autoplay":true})" },
        { "LOAD without metadata or duration",
            [](CastDeviceClient& c) { (void)c.media.media_load("web-7", "abc", mono()); }, "urn:x-cast:com.google.cast.media",
            "web-7",
            R"({"requestId":1,"sessionId":"abc","type":"LOAD","media":{"contentId":"mono.m3u8","streamType":"LIVE","contentType":"application/x-mpegURL"},"currentTime":0.0,"customData":{},"autoplay":true})" },
        { "SEEK to 30", [](CastDeviceClient& c) { (void)c.media.media_seek("web-7", 1, 30.0f, std::nullopt); },
            "urn:x-cast:com.google.cast.media", "web-7",
            R"({"requestId":1,"mediaSessionId":1,"type":"SEEK","resumeState":null,"currentTime":30.0,"customData":{}})" },
        { "SEEK with neither", [](CastDeviceClient& c) { (void)c.media.media_seek("web-7", 1, std::nullopt, std::nullopt); },
            "urn:x-cast:com.google.cast.media", "web-7",
            R"({"requestId":1,"mediaSessionId":1,"type":"SEEK","resumeState":null,"currentTime":null,"customData":{}})" },
        { "SEEK to a time that is not a number", [nan](CastDeviceClient& c) { (void)c.media.media_seek("web-7", 1, nan, std::nullopt); },
            "urn:x-cast:com.google.cast.media", "web-7",
            R"({"requestId":1,"mediaSessionId":1,"type":"SEEK","resumeState":null,"currentTime":null,"customData":{}})" },
        { "SEEK paused at 12.5",
            [](CastDeviceClient& c) { (void)c.media.media_seek("web-7", 1, 12.5f, ResumeState::PLAYBACK_PAUSE); },
            "urn:x-cast:com.google.cast.media", "web-7",
            R"({"requestId":1,"mediaSessionId":1,"type":"SEEK","resumeState":"PLAYBACK_PAUSE","currentTime":12.5,"customData":{}})" },
        { "PAUSE", [](CastDeviceClient& c) { (void)c.media.media_pause("web-7", 4); }, "urn:x-cast:com.google.cast.media",
            "web-7", R"({"requestId":1,"mediaSessionId":4,"type":"PAUSE","customData":{}})" },
        { "GET_STATUS with a media session", [](CastDeviceClient& c) { (void)c.media.media_get_status("web-7", -1); },
            "urn:x-cast:com.google.cast.media", "web-7", R"({"requestId":1,"type":"GET_STATUS","mediaSessionId":-1})" },
        { "GET_STATUS without", [](CastDeviceClient& c) { (void)c.media.media_get_status("web-7", std::nullopt); },
            "urn:x-cast:com.google.cast.media", "web-7", R"({"requestId":1,"type":"GET_STATUS"})" },
        { "SET_VOLUME 0.5", [](CastDeviceClient& c) { (void)c.receiver.receiver_set_volume_level(0.5f); },
            "urn:x-cast:com.google.cast.receiver", "receiver-0",
            R"({"requestId":1,"type":"SET_VOLUME","volume":{"level":0.5,"muted":null}})" },
        { "SET_VOLUME 1.5 unclamped", [](CastDeviceClient& c) { (void)c.receiver.receiver_set_volume_level(1.5f); },
            "urn:x-cast:com.google.cast.receiver", "receiver-0",
            R"({"requestId":1,"type":"SET_VOLUME","volume":{"level":1.5,"muted":null}})" },
        { "SET_VOLUME not finite", [nan](CastDeviceClient& c) { (void)c.receiver.receiver_set_volume_level(nan); },
            "urn:x-cast:com.google.cast.receiver", "receiver-0",
            R"({"requestId":1,"type":"SET_VOLUME","volume":{"level":null,"muted":null}})" },
        { "mute", [](CastDeviceClient& c) { (void)c.receiver.receiver_set_muted(true); }, "urn:x-cast:com.google.cast.receiver",
            "receiver-0", R"({"requestId":1,"type":"SET_VOLUME","volume":{"level":null,"muted":true}})" },
        { "LAUNCH", [](CastDeviceClient& c) { (void)c.receiver.receiver_launch_app(ReceiverApp::default_media_receiver()); },
            "urn:x-cast:com.google.cast.receiver", "receiver-0", R"({"requestId":1,"type":"LAUNCH","appId":"CC1AD845"})" },
        { "receiver GET_STATUS", [](CastDeviceClient& c) { (void)c.receiver.receiver_get_status(); },
            "urn:x-cast:com.google.cast.receiver", "receiver-0", R"({"requestId":1,"type":"GET_STATUS"})" },
        { "STOP the app", [](CastDeviceClient& c) { (void)c.receiver.receiver_stop_app("abc"); },
            "urn:x-cast:com.google.cast.receiver", "receiver-0", R"({"requestId":1,"type":"STOP","sessionId":"abc"})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Link for each case is what lets every expected payload say requestId 1.
        Link link;
        c.call(link.client);
        auto sent = link.sent();
        // Exactly one message: a request sends nothing besides itself. The ASSERT also guards the
        // sent[0] reads below, and on failure it leaves the whole test, not just this case.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].namespace_(), c.ns);
        EXPECT_EQ(sent[0].source_id(), "sender-0");
        // Media requests go to the transport id passed in, receiver requests to the fixed
        // receiver-0.
        EXPECT_EQ(sent[0].destination_id(), c.destination);
        EXPECT_EQ(sent[0].payload_utf8(), c.payload);
    }
}

// An optional field without a value loses its key, while images is written even when empty and an
// empty title stays as an empty string.
TEST(Requests, MetadataKeyOrderOfEveryKind)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        MediaMetadata metadata;
        const char* json;
    };
    // The first case shows both image forms: a size of 640 by 360 becomes width and height, and no
    // size leaves just the url. A coordinate that is not finite keeps its key with null, so an
    // infinite latitude still differs from an absent one.
    const Case cases[] = {
        { GenericMetadata { "T", "S", { { "i.png", std::pair { 640u, 360u } }, { "j.png", std::nullopt } }, "2020" },
            R"({"metadataType":0,"title":"T","subtitle":"S","images":[{"url":"i.png","width":640,"height":360},{"url":"j.png"}],"releaseDate":"2020"})" },
        { GenericMetadata { "", std::nullopt, {}, std::nullopt }, R"({"metadataType":0,"title":"","images":[]})" },
        { MovieMetadata { "T", "S", "Studio", {}, "2020" },
            R"({"metadataType":1,"title":"T","subtitle":"S","images":[],"releaseDate":"2020","studio":"Studio"})" },
        { TvShowMetadata { "Series", "Episode", 2u, 5u, {}, "2021-01-01" },
            R"({"metadataType":2,"seriesTitle":"Series","subtitle":"Episode","images":[],"originalAirDate":"2021-01-01","season":2,"episode":5})" },
        { MusicTrackMetadata { "Album", "T", "AA", "Ar", "C", 3u, std::nullopt, {}, "1999" },
            R"({"metadataType":3,"title":"T","albumName":"Album","albumArtist":"AA","artist":"Ar","composer":"C","images":[],"releaseDate":"1999","trackNumber":3})" },
        { PhotoMetadata { "T", "Ar", "Paris", std::pair { 48.0, 2.5 }, std::pair { 1920u, 1080u }, "2019" },
            R"({"metadataType":4,"title":"T","artist":"Ar","images":[],"creationDateTime":"2019","location":"Paris","latitude":48.0,"longitude":2.5,"width":1920,"height":1080})" },
        { PhotoMetadata { std::nullopt, std::nullopt, std::nullopt, std::pair { static_cast<double>(inf), 1.0 }, std::nullopt, std::nullopt },
            R"({"metadataType":4,"images":[],"latitude":null,"longitude":1.0})" },
    };
    for (const auto& c : cases) {
        json::JsonWriter writer;
        write_metadata(writer, convert_sent_metadata(c.metadata));
        EXPECT_EQ(writer.str(), c.json);
    }
    json::JsonWriter writer;
    // The missing metadata leaves no key, but stream type NONE is written out as text. The
    // duration of 90 takes the last place, as 90.0.
    write_media(writer, convert_sent_media({ "c", MediaStreamType::NONE, "t", std::nullopt, 90.0f }));
    EXPECT_EQ(writer.str(), R"({"contentId":"c","streamType":"NONE","contentType":"t","duration":90.0})");
}

// The script is empty, so what fails in each call is the wait for a reply; the stream's write_all
// itself reports success. The number is spent all the same, and as both channels draw on one
// counter, the three calls carry 1, 2 and 3 in turn.
TEST(Requests, RequestIdsAreSharedAndUsedUpByFailedSends)
{
    Link link;
    (void)link.client.media.media_get_status("web-1", std::nullopt);
    (void)link.client.receiver.receiver_get_status();
    (void)link.client.media.media_play("web-1", 1);
    auto sent = link.sent();
    ASSERT_EQ(sent.size(), 3u);
    // The middle call is the receiver's, so a 2 here shows the count running on across channels.
    EXPECT_EQ(nlohmann::json::parse(sent[1].payload_utf8())["requestId"], 2);
    EXPECT_EQ(nlohmann::json::parse(sent[2].payload_utf8())["requestId"], 3);
}

// Each case scripts what arrives after one request, which has id 1 because the Link is new. Two
// things are checked: what ended the wait, and which messages were put aside in the queue rather
// than dropped.
TEST(Requests, MediaReplyWaits)
{
    struct Case {
        const char* name;
        std::vector<std::string> frames;
        std::function<nlohmann::json(CastDeviceClient&)> call;
        nlohmann::json expected; // the answer rendered, or {"error": text}
        // One fragment for each message left in the queue, in arrival order.
        std::vector<std::string> queued;
    };
    // Turns the answer into JSON so that statuses and errors compare through one ==. A status
    // becomes a [session, time] pair, where -1 would mark a missing time.
    auto entries = [](const Result<std::vector<media::Status>>& r) -> nlohmann::json {
        if (!r)
            return { { "error", r.error().text() } };
        // Made an array from the start: a default json value is null, so an empty list would
        // otherwise render as null instead of [].
        nlohmann::json out = nlohmann::json::array();
        for (const auto& e : r.value())
            out.push_back({ e.media_session_id, e.current_time.value_or(-1) });
        return out;
    };
    // PLAY answers with a single status, so its pair stands alone, as { 5, 2.0 }, where the list
    // calls give { { 1, 2.0 } }.
    auto one = [](const Result<media::Status>& r) -> nlohmann::json {
        if (!r)
            return { { "error", r.error().text() } };
        return { r.value().media_session_id, r.value().current_time.value_or(-1) };
    };
    auto get_status = [entries](CastDeviceClient& c) { return entries(c.media.media_get_status("web-1", 1)); };
    auto load = [entries](CastDeviceClient& c) { return entries(c.media.media_load("web-1", "s", mono())); };
    // Session 5 matters: a status with the right request id must also contain this session to end
    // the wait.
    auto play_5 = [one](CastDeviceClient& c) { return one(c.media.media_play("web-1", 5)); };
    // The inner braces hold a string and a value, which nlohmann::json reads as a key with its
    // value, so this makes an object and not an array.
    auto error = [](const char* text) { return nlohmann::json { { "error", text } }; };
    // Comes in another namespace than the one waited on, to check that a media wait keeps such
    // messages too.
    const std::string ping = frame(HEARTBEAT, R"({"type":"PING"})");

    // Matching goes by request id first. A status with id 2 is queued while request 1 waits, and
    // so is id 0, except that LOAD accepts it when an entry plays the loaded content id. For PLAY
    // the first entry of session 5 counts: with times 1, 2 and 3 for sessions 6, 5 and 5 the
    // answer is 2. A refusal must fit the request as well, so LOAD_FAILED with id 1 is queued
    // during PLAY. A malformed message ends the wait only if it carries the wait's own request id.
    const std::vector<Case> cases = {
        { "status of another request id, then its own", { media_status(2, { entry(1, "a", 1) }), media_status(1, { entry(1, "a", 2) }) },
            get_status, { { 1, 2.0 } }, { R"("requestId":2)" } },
        { "status without request id is queued", { media_status(0, { entry(1) }), media_status(1, { entry(1, "a", 3) }) },
            get_status, { { 1, 3.0 } }, { R"("requestId":0)" } },
        { "load answered by a status with id 0 playing its contentId",
            { media_status(0, { entry(2, "other.m3u8") }), media_status(0, { entry(1, "mono.m3u8", 4) }) }, load, { { 1, 4.0 } },
            { "other.m3u8" } },
        { "sessions 6, 5, 5", { media_status(1, { entry(6, "a", 1), entry(5, "a", 2), entry(5, "a", 3) }) }, play_5, { 5, 2.0 },
            {} },
        { "own status without its session is queued", { media_status(1, { entry(6) }), media_status(1, { entry(5, "a", 7) }) },
            play_5, { 5, 7.0 }, { R"("mediaSessionId":6)" } },
        { "LOAD_CANCELLED", { frame(MEDIA, R"({"type":"LOAD_CANCELLED","requestId":1})") }, load,
            error(R"(Internal("Load cancelled by another request."))"), {} },
        { "LOAD_FAILED", { frame(MEDIA, R"({"type":"LOAD_FAILED","requestId":1})") }, load,
            error(R"(Internal("Failed to load media."))"), {} },
        { "LOAD against INVALID_PLAYER_STATE", { frame(MEDIA, R"({"type":"INVALID_PLAYER_STATE","requestId":1})") }, load,
            error(R"(Internal("Load failed because of invalid player state."))"), {} },
        { "LOAD against INVALID_REQUEST without reason", { frame(MEDIA, R"({"type":"INVALID_REQUEST","requestId":1,"reason":null})") },
            load, error(R"(Internal("Load failed because of invalid media request (reason: UNKNOWN)."))"), {} },
        { "LOAD against INVALID_REQUEST with reason", { frame(MEDIA, R"({"type":"INVALID_REQUEST","requestId":1,"reason":"BAD"})") },
            load, error(R"(Internal("Load failed because of invalid media request (reason: BAD)."))"), {} },
        { "GET_STATUS against INVALID_REQUEST", { frame(MEDIA, R"({"type":"INVALID_REQUEST","requestId":1})") }, get_status,
            error(R"(Internal("Invalid request (Unknown)."))"), {} },
        { "PLAY against INVALID_PLAYER_STATE", { frame(MEDIA, R"({"type":"INVALID_PLAYER_STATE","requestId":1})") }, play_5,
            error(R"(Internal("Request failed because of invalid player state."))"), {} },
        { "PLAY against INVALID_REQUEST", { frame(MEDIA, R"({"type":"INVALID_REQUEST","requestId":1,"reason":"X"})") }, play_5,
            error(R"(Internal("Invalid request (X)."))"), {} },
        { "ERROR, Other, PING and foreign refusals are queued in arrival order",
            { frame(MEDIA, R"({"type":"ERROR","detailedErrorCode":905})"), frame(MEDIA, R"({"type":"CUSTOM"})"), ping,
                frame(MEDIA, R"({"type":"LOAD_CANCELLED","requestId":9})"), frame(MEDIA, R"({"type":"LOAD_FAILED","requestId":1})"),
                media_status(1, { entry(5, "a", 8) }) },
            play_5, { 5, 8.0 }, { "ERROR", "CUSTOM", "PING", R"("requestId":9)", "LOAD_FAILED" } },
        { "a malformed media message of no request is put aside",
            { frame(MEDIA, R"({"type":"LOAD_FAILED"})"), frame(MEDIA, "{nope"), media_status(1, { entry(1) }) }, get_status,
            { { 1, 0.0 } }, { "LOAD_FAILED", "{nope" } },
        { "a malformed media message of another request is put aside",
            { frame(MEDIA, R"({"type":"MEDIA_STATUS","requestId":2})"), media_status(1, { entry(1) }) }, get_status,
            { { 1, 0.0 } }, { R"("requestId":2)" } },
        { "a malformed reply to this request ends the wait", { frame(MEDIA, R"({"type":"MEDIA_STATUS","requestId":1})") },
            get_status, error("Serialization(missing field `status`)"), {} },
        { "a read failure ends the wait and keeps what was queued", { ping }, get_status,
            error("Io(UnexpectedEof: end of stream)"), { "PING" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Link link(c.frames);
        EXPECT_EQ(c.call(link.client), c.expected);
        // Read after the call, so it shows what the wait left behind, even when it ended in an
        // error.
        auto queued = link.queued();
        // The sizes must agree before the loop indexes both lists with one counter.
        ASSERT_EQ(queued.size(), c.queued.size());
        // Going position by position checks the arrival order. A search is enough, and needed,
        // since text() holds the namespace along with the payload.
        for (std::size_t i = 0; i < queued.size(); ++i)
            EXPECT_NE(queued[i].find(c.queued[i]), std::string::npos) << queued[i];
    }
}

// A status can end the launch wait in two ways: it carries the launch's id and lists some
// application, or it is unsolicited and lists the launched app.
TEST(Requests, LaunchRules)
{
    // The app id that default_media_receiver() launches, as the LAUNCH payload test expects.
    const std::string cc = "CC1AD845";
    struct Case {
        const char* name;
        std::vector<std::string> frames;
        std::string expected; // launched app's session id, or the error text
        std::size_t queued;
    };
    // With id 1 the app need not be the requested one, so E8C28D3C alone is returned. With id 0
    // and X listed first the result is still session-CC1AD845, so the list is searched for the
    // launched app instead of taking its first entry. LAUNCH_ERROR counts with id 1 but is queued
    // with id 2, and INVALID_REQUEST is queued even with id 1.
    const Case cases[] = {
        { "own status without applications is put aside", { receiver_status(1, {}), receiver_status(1, { cc }) }, "session-CC1AD845", 1 },
        { "own status with only another app gives that app", { receiver_status(1, { "E8C28D3C" }) }, "session-E8C28D3C", 0 },
        { "an unsolicited status listing the app ends the wait", { receiver_status(0, { "X", cc, cc }) }, "session-CC1AD845", 0 },
        { "another request's status of other apps is queued", { receiver_status(7, { "X" }), receiver_status(1, { cc }) },
            "session-CC1AD845", 1 },
        { "LAUNCH_ERROR with a reason", { frame(RECEIVER, R"({"requestId":1,"type":"LAUNCH_ERROR","reason":"NOT_FOUND"})") },
            R"(Internal("Could not run application (NOT_FOUND)."))", 0 },
        { "LAUNCH_ERROR without a reason", { frame(RECEIVER, R"({"requestId":1,"type":"LAUNCH_ERROR"})") },
            R"(Internal("Could not run application (Unknown)."))", 0 },
        { "a malformed receiver message of another request is put aside",
            { frame(RECEIVER, R"({"requestId":5,"type":"RECEIVER_STATUS"})"), receiver_status(1, { cc }) }, "session-CC1AD845", 1 },
        { "a malformed reply to the launch ends the wait", { frame(RECEIVER, R"({"requestId":1,"type":"RECEIVER_STATUS"})") },
            "Serialization(missing field `status`)", 0 },
        { "another request's LAUNCH_ERROR and an INVALID_REQUEST are queued",
            { frame(RECEIVER, R"({"requestId":2,"type":"LAUNCH_ERROR"})"), frame(RECEIVER, R"({"requestId":1,"type":"INVALID_REQUEST"})"),
                receiver_status(1, { cc }) },
            "session-CC1AD845", 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Link link(c.frames);
        auto launched = link.client.receiver.receiver_launch_app(ReceiverApp::default_media_receiver());
        // On failure the error text takes the place of the session id, so both outcomes share one
        // expected string and value() is not called on an error.
        EXPECT_EQ(launched ? launched.value().session_id : launched.error().text(), c.expected);
        // Catches dropped messages: in the first case the empty status must still be held after
        // the launch has succeeded.
        EXPECT_EQ(link.client.message_manager->queued(), c.queued);
    }
}

// All calls share one Link, so request ids run on and must keep step with the scripted ones: 1 for
// the status, 2 skipped by hand, 3 for the mute, 4 and 5 for the stops.
TEST(Requests, ReceiverStatusVolumeAndStop)
{
    // The status for id 2 comes ahead of the one for id 1, so the first call has to pass over it.
    Link link({ receiver_status(2, {}), receiver_status(1, { "CC1AD845" }), receiver_status(3, {}),
        frame(RECEIVER, R"({"requestId":4,"type":"INVALID_REQUEST","reason":"NO_SESSION"})"),
        frame(RECEIVER, R"({"requestId":5,"type":"INVALID_REQUEST"})") });
    auto status = link.client.receiver.receiver_get_status();
    // The error text is evaluated only if the assertion fails, so error() is not called on a good
    // result.
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_EQ(status.value().request_id, 1u);
    ASSERT_EQ(status.value().applications.size(), 1u);
    EXPECT_EQ(status.value().applications[0].transport_id, "web-CC1AD845");
    EXPECT_EQ(link.client.message_manager->queued(), 1u);

    // Request 2's status was put aside before its wait began: it waits for 3.
    (void)link.client.message_manager->next_request_id();
    // Gets id 3. Its reply lists no applications, which a volume request accepts, unlike a launch.
    auto volume = link.client.receiver.receiver_set_muted(true);
    ASSERT_TRUE(volume);
    // The level comes from the reply: the request set none, yet 0.25 is returned.
    EXPECT_EQ(testing::render(volume.value()), (nlohmann::json { { "level", 0.25 }, { "muted", true } }));

    auto stopped = link.client.receiver.receiver_stop_app("abc");
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().text(), R"(Internal("Invalid request (NO_SESSION)."))");
    // Takes id 5, whose refusal gives no reason, so the text falls back to Unknown as it does for
    // media requests.
    stopped = link.client.receiver.receiver_stop_app("abc");
    EXPECT_EQ(stopped.error().text(), R"(Internal("Invalid request (Unknown)."))");
}

}
}

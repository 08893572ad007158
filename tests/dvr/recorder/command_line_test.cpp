/*
 * Checks the parts a recording's FFmpeg command is made of, from reconnect options, protocol
 * whitelist, User-Agent and extra arguments to the output path, and then the finished argument
 * list. Much of it is tables of cases run through one function, with the input or case name in the
 * failure message. The path tests need a real database and folder, because a name can clash in
 * either. URL masking is tested alongside, as stream URLs can carry logins that must not show up
 * in messages.
 */
#include "dvr/recorder/command_line.h"

#include "db_support/test_database.h"
#include "dvr/recorder/stream_url_mask.h"
#include "dvr/recordings.h"
#include "dvr/recorder/fake_recorder_shell.h"
#include "support/captured_log.h"
#include "support/fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace kemra::dvr {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Args = std::vector<std::string>;

TEST(ReconnectStrategy, WordsAndOptionsFollowTheTable)
{
    // Case and surrounding spaces do not matter, and several words stand for one strategy.
    EXPECT_EQ(parse_reconnect_strategy("  ON "), ReconnectStrategy::Aggressive);
    EXPECT_EQ(parse_reconnect_strategy("always"), ReconnectStrategy::Aggressive);
    EXPECT_EQ(parse_reconnect_strategy("Disabled"), ReconnectStrategy::Off);
    EXPECT_EQ(parse_reconnect_strategy("none"), ReconnectStrategy::Off);
    // An unknown word counts as Auto, the same as no word at all, so a mistyped setting does not
    // switch reconnecting off.
    for (auto word : { "auto", "", "sometimes" })
        EXPECT_EQ(parse_reconnect_strategy(word), ReconnectStrategy::Auto) << word;
    // The way back from strategy to word gives one fixed name: "always" goes in and "aggressive"
    // comes out.
    EXPECT_EQ(reconnect_strategy_name(parse_reconnect_strategy("always")), "aggressive");

    // Three options with their values, six strings in all, which open the expected list of each
    // case that is not Off.
    const Args six { "-reconnect", "1", "-reconnect_delay_max", "5", "-reconnect_on_network_error", "1" };
    auto with = [&](Args more) {
        Args all = six;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    struct Case {
        ReconnectStrategy strategy;
        bool hls, catch_up;
        Args expected;
    };
    // Off yields nothing, whatever the stream. Auto adds -reconnect_at_eof for a direct stream,
    // where the end of the data usually means a lost connection, but not for HLS, where each
    // playlist and segment ends in the normal course; Aggressive adds it for HLS too. Catch-up
    // plays something with a real end, so even Aggressive stays at the six.
    const std::vector<Case> cases {
        { ReconnectStrategy::Off, true, false, {} },
        { ReconnectStrategy::Off, false, true, {} },
        { ReconnectStrategy::Auto, false, false, with({ "-reconnect_streamed", "1", "-reconnect_at_eof", "1" }) },
        { ReconnectStrategy::Auto, true, false, with({ "-reconnect_streamed", "1" }) },
        { ReconnectStrategy::Aggressive, true, false, with({ "-reconnect_streamed", "1", "-reconnect_at_eof", "1" }) },
        { ReconnectStrategy::Auto, true, true, six },
        { ReconnectStrategy::Aggressive, false, true, six },
    };
    for (const auto& c : cases)
        EXPECT_EQ(build_reconnect_args(c.strategy, c.hls, c.catch_up), c.expected)
            << reconnect_strategy_name(c.strategy) << " hls=" << c.hls << " catchup=" << c.catch_up;
}

TEST(MaskStreamUrl, KeepsOnlySchemeHostAndAPlainLastSegment)
{
    // The ellipsis that stands in for the hidden part of a path.
    const std::string e = "\u2026";
    struct Case {
        std::string url, masked;
    };
    // The login and the query go, the port stays, and the middle of the path is hidden because
    // providers put names and passwords there, as in /live/alice/secret/. The last segment is
    // shown only when it is plain: 48 characters pass and 49 do not, and a % or ~ hides it as
    // well. The ellipsis appears even when nothing was cut, as for /stream1 or a bare host. Text
    // without a scheme comes back unchanged, query included.
    const std::vector<Case> cases {
        { "https://user:pw@cdn.example:8443/a/b/c.m3u8?token=1", "https://cdn.example:8443/" + e + "/c.m3u8" },
        { "http://prov.example:8080/live/alice/secret/1234.ts", "http://prov.example:8080/" + e + "/1234.ts" },
        { "http://h.example/a/" + std::string(49, 'x'), "http://h.example/" + e },
        { "http://h.example/a/" + std::string(48, 'x'), "http://h.example/" + e + "/" + std::string(48, 'x') },
        { "http://h.example/a/b%20c", "http://h.example/" + e },
        { "http://h.example/a/~b", "http://h.example/" + e },
        { "http://h.example", "http://h.example/" + e },
        { "rtsp://admin:pw@cam.example:554/stream1?auth=x", "rtsp://cam.example:554/" + e + "/stream1" },
        { "udp://@239.0.0.1:1234", "udp://239.0.0.1:1234/" + e },
        { "http://user@/x", "http://" + e },
        { "not a url?with=query", "not a url?with=query" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(mask_stream_url(c.url), c.masked) << c.url;
}

TEST(MaskStreamUrl, MasksEveryUrlInFreeText)
{
    // The URL ends at the closing quote, so the words around it stay as they were. Its last
    // segment is kept, while the login is dropped from both places it appears in: before the host
    // and inside the path.
    EXPECT_EQ(mask_urls_in_text("[hls @ 0x1] Opening 'http://u:p@h.example/live/u/p/1.ts' for reading"),
        "[hls @ 0x1] Opening 'http://h.example/\u2026/1.ts' for reading");
    EXPECT_EQ(mask_urls_in_text("rtmp://a:b@x.example/app/key and rtsp://c:d@y.example/s?t=1 end"),
        "rtmp://x.example/\u2026/key and rtsp://y.example/\u2026/s end");
    // A bare :// with no scheme before it is not taken for a URL.
    EXPECT_EQ(mask_urls_in_text("no urls, only :// here"), "no urls, only :// here");
}

TEST(StreamUrlCheck, AcceptsOnlyNetworkSchemesAndWhitelistsTheirProtocols)
{
    // The scheme is compared without regard to case, and the udp form with an @ before a multicast
    // address is accepted.
    for (auto url : { "http://h/x.ts", "HTTPS://h/x", "rtmp://h/app", "rtmps://h/app", "rtsp://h/s", "rtp://239.0.0.1:5004",
             "udp://@239.0.0.1:1234" })
        EXPECT_TRUE(check_stream_url(url)) << url;
    for (auto url : { "", "stalker_ch_42", "relative/path.ts", "/abs/path.ts", "file:///etc/passwd", "file:/etc/passwd",
             "concat:a.ts|b.ts", "http://" }) {
        auto checked = check_stream_url(url);
        ASSERT_FALSE(checked) << url;
        EXPECT_TRUE(checked.error().message.starts_with("Unsupported stream URL: ")) << checked.error().message;
    }
    // The message repeats the refused URL in its masked form, so the login does not travel with
    // the error.
    EXPECT_EQ(check_stream_url("file://u:secret@h/x").error().message, "Unsupported stream URL: file://h/\u2026/x");
    // FFmpeg applies the whitelist to nested opens too, so an HLS playlist can only lead to the
    // protocols listed. http stays in the list for an https address, and crypto is what encrypted
    // HLS segments are read through. udp and rtp share one list.
    EXPECT_EQ(protocol_whitelist_for("https://h/x"), "http,https,tcp,tls,crypto,httpproxy,data");
    EXPECT_EQ(protocol_whitelist_for("rtmps://h/x"), "rtmp,rtmps,tcp,tls");
    EXPECT_EQ(protocol_whitelist_for("rtsp://h/x"), "rtsp,rtp,udp,tcp");
    EXPECT_EQ(protocol_whitelist_for("udp://h:1"), "udp,rtp");
    EXPECT_EQ(protocol_whitelist_for("rtp://h:1"), "udp,rtp");
}

TEST(UserAgent, SourceEntryThenStalkerThenGlobalThenDefault)
{
    using testing::FakeRecorderShell;
    // Three kinds of entry: one whose agent is only spaces, one with an agent to be trimmed, and
    // one with no agent at all.
    const Json sources = Json::array({
        { { "id", "blank" }, { "type", "stalker" }, { "user_agent", "   " } },
        { { "id", "own" }, { "type", "xtream" }, { "user_agent", "  Own/1.0 " } },
        { { "id", "plain" }, { "type", "m3u" } },
    });
    struct Case {
        std::string name;
        std::map<std::string, Json> store;
        std::string source_id;
        std::string expected;
    };
    const Json global = { { "globalLiveTvUserAgent", " Global/2 " } };
    // The order shows where two rules compete. "blank" has only spaces, which count as no agent,
    // and its type stalker then beats the global setting. "stalker_x" has no entry, so the start
    // of its id decides. "plain" has neither and takes the global agent, trimmed, from the
    // settings object or from the top level of the store. With no global agent, or with `sources`
    // of the wrong type, the default remains.
    const std::vector<Case> cases {
        { "own agent trimmed", { { "sources", sources }, { "settings", global } }, "own", "Own/1.0" },
        { "blank agent of a stalker entry", { { "sources", sources }, { "settings", global } }, "blank", STALKER_USER_AGENT },
        { "stalker id without entry beats global", { { "sources", sources }, { "settings", global } }, "stalker_x",
            STALKER_USER_AGENT },
        { "entry without agent takes global", { { "sources", sources }, { "settings", global } }, "plain", "Global/2" },
        { "top-level global without settings", { { "sources", sources }, { "globalLiveTvUserAgent", "Top/3" } }, "plain",
            "Top/3" },
        { "nothing set", { { "sources", sources } }, "plain", DEFAULT_USER_AGENT },
        { "sources not an array", { { "sources", Json::object() } }, "own", DEFAULT_USER_AGENT },
    };
    for (const auto& c : cases) {
        FakeRecorderShell shell;
        shell.store = c.store;
        EXPECT_EQ(resolve_user_agent(shell, c.source_id), c.expected) << c.name;
    }

    FakeRecorderShell broken;
    broken.store_error = "disk gone";
    kemra::testing::CapturedLog log({ "kemra::dvr" });
    // A store that cannot be read does not fail the lookup. The rule for stalker ids needs no
    // store and still holds, while any other id here gets the default; the reason goes to the log.
    EXPECT_EQ(resolve_user_agent(broken, "stalker_1"), STALKER_USER_AGENT);
    EXPECT_EQ(resolve_user_agent(broken, "xtream_1"), DEFAULT_USER_AGENT);
    EXPECT_NE(log.text().find("Could not access .settings.dat store: disk gone. Falling back to default User-Agent."),
        std::string::npos);
}

// The cases live in a fixture so the page's settings form can be checked against the same list.
TEST(ExtraFfmpegArgs, FixtureCases)
{
    auto fixture = Json::parse(kemra::testing::read_fixture("dvr/extra_ffmpeg_args.json"));
    for (const auto& c : fixture["cases"]) {
        auto place = c["place"] == "input" ? ExtraArgsPlace::Input : ExtraArgsPlace::Output;
        // A "repeat" case asks for a run of 'x' of the given length, so that a very long text need
        // not be written out in the fixture.
        auto text = c.contains("repeat") ? std::string(c["repeat"]["count"].get<std::size_t>(), 'x') : c["text"].get<std::string>();
        auto tokens = split_extra_ffmpeg_args(place, text);
        // A case either names the exact error message or lists the exact tokens; the presence of
        // "error" decides which of the two is checked.
        if (c.contains("error")) {
            ASSERT_FALSE(tokens) << c["name"];
            EXPECT_EQ(tokens.error().message, c["error"].get<std::string>()) << c["name"];
        } else {
            ASSERT_TRUE(tokens) << c["name"] << ": " << tokens.error().message;
            EXPECT_EQ(tokens.value(), c["tokens"].get<std::vector<std::string>>()) << c["name"];
        }
    }
}

TEST(ExtraFfmpegArgs, ARefusedSettingGivesNoOptionAndOneErrorLine)
{
    kemra::testing::CapturedLog log({ "kemra::dvr" });
    // Refusal is all or nothing: the message objects only to -f, yet -map 0 in front of it is
    // dropped as well.
    EXPECT_TRUE(parse_extra_ffmpeg_args("extra_output_args", "-map 0 -f tee").empty());
    EXPECT_NE(log.text().find("[DVR Recorder] Ignoring extra_output_args from settings: -f is not an allowed option"),
        std::string::npos);
    // An accepted setting is split at its spaces. -re is a flag without a value, so it stands
    // alone after the pair.
    EXPECT_THAT(parse_extra_ffmpeg_args("extra_input_args", "-probesize 5000000 -re"), ElementsAre("-probesize", "5000000", "-re"));
}

TEST(RecordingNamePart, ReplacesReservedAndControlCharactersAndCountsCharacters)
{
    // Each of the nine reserved characters becomes one underscore, so the length stays the same.
    EXPECT_EQ(recording_name_part("a/b:c?d*e\"f<g>h\\i|j", 50), "a_b_c_d_e_f_g_h_i_j");
    // Tab, newline and DEL (0x7f) are control characters and are replaced in the same way.
    EXPECT_EQ(recording_name_part("tab\there\nnl\x7f", 50), "tab_here_nl_");
    // Each of these letters takes two bytes in UTF-8. A limit of 3 keeps three letters, six bytes,
    // so the limit counts characters.
    EXPECT_EQ(recording_name_part("\u00e9\u00e9\u00e9\u00e9", 3), "\u00e9\u00e9\u00e9");
    EXPECT_EQ(recording_name_part("abc", 0), "");
}

// Gives each test a database and a folder of its own, since build_recording_path() looks for
// clashes among the stored recordings as well as among the files on disk.
struct RecordingPathTest : ::testing::Test {
    kemra::testing::TestDatabase database;
    // Built from the database's temporary folder, so `database` must stay declared before it.
    std::filesystem::path folder = database.dir.path() / "rec";
    DvrSchedule schedule;

    void SetUp() override
    {
        std::filesystem::create_directories(folder);
        schedule.id = 3;
        schedule.scheduled_start = 1740859200; // 2025-03-01T20:00:00Z
        // The colon, slash and question mark are there to be replaced in the file name.
        schedule.program_title = "News: Today / Tomorrow?";
    }
};

TEST_F(RecordingPathTest, NamesByUtcStartChannelAndTitleAndNumbersClashes)
{
    auto first = build_recording_path(*database.db, folder, schedule, "One HD");
    // The start is written in UTC, with dashes in place of the colons that would be reserved in a
    // file name. The final underscore before .ts is the title's question mark.
    EXPECT_EQ(first.file_name, "2025-03-01T20-00-00_One HD_News_ Today _ Tomorrow_.ts");
    EXPECT_EQ(first.full_path, folder / first.file_name);

    // A row naming the path moves the name on; so does a file without a row.
    ASSERT_TRUE(add_recording(*database.db, { 3, first.full_path.string(), first.file_name, "One HD", "x", 0, 0 }));
    // The row alone makes the first name taken, as no file was written for it. The double
    // underscore in the result is the replaced question mark followed by the separator of the
    // number 1.
    auto second = build_recording_path(*database.db, folder, schedule, "One HD");
    EXPECT_EQ(second.file_name, "2025-03-01T20-00-00_One HD_News_ Today _ Tomorrow__1.ts");
    // Now the name with 1 is taken by a file that has no row, so the next free number is 2.
    std::ofstream(second.full_path) << "x";
    EXPECT_EQ(build_recording_path(*database.db, folder, schedule, "One HD").file_name,
        "2025-03-01T20-00-00_One HD_News_ Today _ Tomorrow__2.ts");
}

TEST_F(RecordingPathTest, CutsLongPartsButNeverTheTimeAndStaysWithin255Bytes)
{
    // The channel is cut from 40 to 30 characters and the title from 60 to 50.
    schedule.program_title = std::string(60, 'T');
    auto path = build_recording_path(*database.db, folder, schedule, std::string(40, 'C'));
    EXPECT_EQ(path.file_name, "2025-03-01T20-00-00_" + std::string(30, 'C') + "_" + std::string(50, 'T') + ".ts");

    // Four-byte characters: 30 + 50 of them overflow a file name's 255 bytes.
    const std::string wide = "\U0001F4FA";
    std::string channel, title;
    for (int i = 0; i < 30; ++i)
        channel += wide;
    for (int i = 0; i < 50; ++i)
        title += wide;
    schedule.program_title = title;
    // Uncut, the name would be 20 bytes for the time and its underscore, 30 * 4 for the channel, 1
    // for an underscore, 50 * 4 for the title and 3 for .ts: 344 bytes. The cut must take whole
    // characters, or the name would end in broken UTF-8.
    auto cut = build_recording_path(*database.db, folder, schedule, channel);
    EXPECT_LE(cut.file_name.size(), 255U);
    EXPECT_TRUE(cut.file_name.ends_with(wide + ".ts")) << "cut inside a character";
    std::ofstream(cut.full_path) << "x";
    // The limit holds for the numbered name too, and the number must survive the cut, since it is
    // what tells the two files apart.
    auto next = build_recording_path(*database.db, folder, schedule, channel);
    EXPECT_LE(next.file_name.size(), 255U);
    EXPECT_TRUE(next.file_name.ends_with("_1.ts"));
}

// One row of the table in the test below. The other inputs are the same for each row and are set
// in the loop, among them a start of 1000 and a padding of 60 seconds on both sides, so by default
// a recording runs from 940 to 4660, which is 3720 seconds.
struct CommandCase {
    std::string name;
    std::string url;
    StreamType type;
    bool catch_up = false;
    bool permissive = false;
    // An end of 0 stands for an open-ended recording, which gets no -t.
    std::int64_t end = 1000 + 3600;
    Args extra_in, extra_out;
    Args expected; // after the program
    // Stands last so that a row can leave it out and start at 1000 - 60; only the rows about early
    // and late starts give another value.
    std::int64_t started_at = 940; // the padded start
};

// Compares the whole argument list in order, because FFmpeg applies an option to the next file on
// its command line: what belongs to the stream must come before -i, what belongs to the recording
// after it.
TEST(RecordingCommand, ArgumentsInOrder)
{
    const std::string hls_url = "http://h.example/live/u/p/1.m3u8";
    const std::string direct_url = "http://h.example/live/u/p/1.ts";
    // Written out here and not taken from build_reconnect_args(), so the expected lines do not
    // change along with the code they check.
    const Args reconnect_hls { "-reconnect", "1", "-reconnect_delay_max", "5", "-reconnect_on_network_error", "1",
        "-reconnect_streamed", "1" };
    const Args reconnect_direct { "-reconnect", "1", "-reconnect_delay_max", "5", "-reconnect_on_network_error", "1",
        "-reconnect_streamed", "1", "-reconnect_at_eof", "1" };
    const Args catch_up_reconnect { "-reconnect", "1", "-reconnect_delay_max", "5", "-reconnect_on_network_error", "1" };
    const Args http_list { "-protocol_whitelist", "http,https,tcp,tls,crypto,httpproxy,data" };
    auto join = [](std::initializer_list<Args> parts) {
        Args all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // For live HLS, index -1 starts at the newest segment. The catch-up rows use 0 instead, to
    // start at the first segment and miss nothing of the programme.
    const Args tail_input_hls { "-live_start_index", "-1", "-http_persistent", "0" };
    // A live -t is the padded end, 4660, less the moment of starting: 940 gives 3720, 880 gives
    // 3780 and 4060 gives 600. A start at 5000 would give -340 and is raised to 1. Catch-up takes
    // the full 3720 even when it starts at 9000. The rtmp row has no agent or reconnect options,
    // which are for HTTP, and the permissive options belong to the HLS demuxer, so a direct stream
    // does not get them. Extra output arguments come before -t, so the recording's own limit comes
    // later on the line.
    const std::vector<CommandCase> cases {
        { "live hls", hls_url, StreamType::Hls, false, false, 4600, {}, {},
            join({ { "-stats", "-user_agent", "UA" }, reconnect_hls, tail_input_hls, http_list,
                { "-timeout", "30000000", "-i", hls_url, "-c", "copy", "-fflags", "+flush_packets", "-t", "3720", "-y", "/o.ts" } }) },
        { "catch-up hls", hls_url, StreamType::Hls, true, false, 4600, {}, {},
            join({ { "-stats", "-user_agent", "UA" }, catch_up_reconnect, { "-live_start_index", "0", "-http_persistent", "1" },
                http_list,
                { "-timeout", "30000000", "-i", hls_url, "-c", "copy", "-fflags", "+flush_packets", "-t", "3720", "-y", "/o.ts" } }) },
        { "direct", direct_url, StreamType::Direct, false, false, 4600, {}, {},
            join({ { "-stats", "-user_agent", "UA" }, reconnect_direct, http_list,
                { "-timeout", "30000000", "-i", direct_url, "-c", "copy", "-fflags", "+flush_packets", "-t", "3720", "-y", "/o.ts" } }) },
        { "non-http", "rtmp://h.example/app/key", StreamType::Direct, false, false, 4600, {}, {},
            { "-stats", "-protocol_whitelist", "rtmp,rtmps,tcp,tls", "-timeout", "30000000", "-i", "rtmp://h.example/app/key",
                "-c", "copy", "-fflags", "+flush_packets", "-t", "3720", "-y", "/o.ts" } },
        { "permissive hls", hls_url, StreamType::Hls, false, true, 4600, {}, {},
            join({ { "-stats", "-user_agent", "UA" }, reconnect_hls,
                { "-allowed_segment_extensions", "ALL", "-extension_picky", "0" }, tail_input_hls, http_list,
                { "-timeout", "30000000", "-i", hls_url, "-c", "copy", "-fflags", "+flush_packets", "-t", "3720", "-y", "/o.ts" } }) },
        { "permissive ignored for direct", direct_url, StreamType::Direct, false, true, 4600, {}, {},
            join({ { "-stats", "-user_agent", "UA" }, reconnect_direct, http_list,
                { "-timeout", "30000000", "-i", direct_url, "-c", "copy", "-fflags", "+flush_packets", "-t", "3720", "-y", "/o.ts" } }) },
        { "extra args", hls_url, StreamType::Hls, false, false, 4600, { "-probesize", "1000" }, { "-map", "0" },
            join({ { "-stats", "-user_agent", "UA" }, reconnect_hls, { "-probesize", "1000" }, tail_input_hls, http_list,
                { "-timeout", "30000000", "-i", hls_url, "-c", "copy", "-fflags", "+flush_packets", "-map", "0", "-t", "3720",
                    "-y", "/o.ts" } }) },
        { "open-ended", direct_url, StreamType::Direct, false, false, 0, {}, {},
            join({ { "-stats", "-user_agent", "UA" }, reconnect_direct, http_list,
                { "-timeout", "30000000", "-i", direct_url, "-c", "copy", "-fflags", "+flush_packets", "-y", "/o.ts" } }) },
        // Live FFmpeg stops at the padded end however early or late it starts.
        { "live, started early", direct_url, StreamType::Direct, false, false, 4600, {}, {},
            join({ { "-stats", "-user_agent", "UA" }, reconnect_direct, http_list,
                { "-timeout", "30000000", "-i", direct_url, "-c", "copy", "-fflags", "+flush_packets", "-t", "3780", "-y", "/o.ts" } }),
            880 },
        { "live, started late", direct_url, StreamType::Direct, false, false, 4600, {}, {},
            join({ { "-stats", "-user_agent", "UA" }, reconnect_direct, http_list,
                { "-timeout", "30000000", "-i", direct_url, "-c", "copy", "-fflags", "+flush_packets", "-t", "600", "-y", "/o.ts" } }),
            4060 },
        { "live, past its end", direct_url, StreamType::Direct, false, false, 4600, {}, {},
            join({ { "-stats", "-user_agent", "UA" }, reconnect_direct, http_list,
                { "-timeout", "30000000", "-i", direct_url, "-c", "copy", "-fflags", "+flush_packets", "-t", "1", "-y", "/o.ts" } }),
            5000 },
        { "catch-up replays the whole programme", hls_url, StreamType::Hls, true, false, 4600, {}, {},
            join({ { "-stats", "-user_agent", "UA" }, catch_up_reconnect, { "-live_start_index", "0", "-http_persistent", "1" },
                http_list,
                { "-timeout", "30000000", "-i", hls_url, "-c", "copy", "-fflags", "+flush_packets", "-t", "3720", "-y", "/o.ts" } }),
            9000 },
    };
    for (const auto& c : cases) {
        // Made anew for each case, so nothing carries over from the row before.
        RecordingCommandInputs inputs;
        inputs.ffmpeg_path = "/usr/bin/ffmpeg";
        inputs.stream_url = c.url;
        inputs.user_agent = "UA";
        inputs.classification.stream_type = c.type;
        inputs.catch_up = c.catch_up;
        inputs.allow_permissive_hls_extensions = c.permissive;
        inputs.extra_input_args = c.extra_in;
        inputs.extra_output_args = c.extra_out;
        inputs.scheduled_start = 1000;
        inputs.scheduled_end = c.end;
        inputs.start_padding_sec = 60;
        inputs.end_padding_sec = 60;
        inputs.started_at = c.started_at;
        inputs.output_path = "/o.ts";
        auto argv = build_recording_command(inputs);
        // Stops the test here if the list is empty, since front() and begin() + 1 need at least
        // one element.
        ASSERT_FALSE(argv.empty());
        EXPECT_EQ(argv.front(), "/usr/bin/ffmpeg");
        // The program was checked on its own, so `expected` holds only what follows it.
        EXPECT_EQ(Args(argv.begin() + 1, argv.end()), c.expected) << c.name;
    }
}

}
}

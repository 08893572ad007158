/*
 * Checks the pure parts of downloading: command lines for yt-dlp and FFmpeg, address checks,
 * working file names and the search for subtitle files. Argument lists are compared whole and in
 * order, because both tools give meaning to position. No tool is started, and only the last test
 * touches the disk. The remux tests follow the data: a working path is chosen, subtitle files are
 * found beside it, and both end up as FFmpeg inputs.
 */
#include "downloads/download_task.h"
#include "downloads/downloader.h"
#include "downloads/post_processor.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kemra::downloads {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(YtdlpArguments, KeepsUrlAndOutputLiteral)
{
    const Args common { "--newline", "--progress", "--hls-use-mpegts", "--no-check-formats", "--ignore-errors" };
    // Puts the agent and the shared flags first, then the part that varies, then the output and
    // address, so each row states only what differs.
    auto with = [&](std::string agent, Args middle, Args tail) {
        Args all { "--user-agent", std::move(agent) };
        all.insert(all.end(), common.begin(), common.end());
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct Case {
        const char* name;
        Args actual;
        Args expected;
    };
    // yt-dlp reads the output name as a template, so each percent sign is doubled: "%(id)s"
    // becomes "%%(id)s" and stays literal text. The "--" ends the options, so an address such as
    // "--exec=rm" is taken as an address. FFmpeg is passed as its folder, or by its bare name when
    // it has none.
    const Case cases[] = {
        { "with FFmpeg", ytdlp_arguments("UA", fs::path("/usr/bin/ffmpeg"), WriteSubtitles::No, "/d/a.ts", "http://h/x.m3u8"),
            with("UA", { "--ffmpeg-location", "/usr/bin" }, { "-o", "/d/a.ts", "--", "http://h/x.m3u8" }) },
        { "FFmpeg without a folder", ytdlp_arguments("UA", fs::path("ffmpeg"), WriteSubtitles::No, "a.ts", "http://h/x.m3u8"),
            with("UA", { "--ffmpeg-location", "ffmpeg" }, { "-o", "a.ts", "--", "http://h/x.m3u8" }) },
        { "without FFmpeg, with subtitles", ytdlp_arguments("UA", std::nullopt, WriteSubtitles::Yes, "/d/a.ts", "http://h/x.m3u8"),
            with("UA", { "--write-subs" }, { "-o", "/d/a.ts", "--", "http://h/x.m3u8" }) },
        { "percent and option-like URL", ytdlp_arguments("UA", std::nullopt, WriteSubtitles::No, "/d/100%%_%(id)s.ts", "--exec=rm"),
            with("UA", {}, { "-o", "/d/100%%%%_%%(id)s.ts", "--", "--exec=rm" }) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(ToolUserAgent, BlankFallsBackToDefault)
{
    EXPECT_EQ(tool_user_agent(std::string("   ")), DEFAULT_USER_AGENT);
    EXPECT_EQ(tool_user_agent(std::nullopt), DEFAULT_USER_AGENT);
    // Blankness is judged on the trimmed text, but an agent with content is passed on with its
    // spaces.
    EXPECT_EQ(tool_user_agent(std::string(" My Agent ")), " My Agent ");
}

// FFmpeg applies an option to the next file named, so the agent and the whitelist must stand
// before "-i" to affect the input. The list leaves out "file", so a playlist cannot pull in local
// files.
TEST(FfmpegDownloadArguments, WhitelistsWebProtocolsBeforeInput)
{
    EXPECT_EQ(ffmpeg_download_arguments("UA", "http://h/x.m3u8", "/d/a.ts"),
        (Args { "-user_agent", "UA", "-stats", "-protocol_whitelist", "http,https,tcp,tls,crypto,hls,data", "-i", "http://h/x.m3u8",
            "-c", "copy", "-y", "/d/a.ts" }));
}

TEST(Urls, OnlyWebSchemesAndHlsMarker)
{
    EXPECT_TRUE(is_web_url("HTTPS://h/x"));
    EXPECT_TRUE(is_web_url("http://h/x"));
    // "httpx" shows that the scheme is compared whole and not by its first letters.
    for (const char* bad : { "file:///etc/passwd", "--exec=x", "ftp://h/x", "", "httpx://h" })
        EXPECT_FALSE(is_web_url(bad)) << bad;
    // The marker may stand anywhere in the address, even in the query, but its case must match,
    // unlike that of the scheme.
    EXPECT_TRUE(is_hls_url("http://h/a?x=.m3u8"));
    EXPECT_FALSE(is_hls_url("http://h/A.M3U8"));
}

TEST(WorkingPaths, RemuxOnlyForHlsSavedAsMkv)
{
    struct Case {
        const char* url;
        const char* save;
        bool remux;
        const char* working;
    };
    // Remuxing needs both an HLS address and a name ending in ".mkv" in lower case; then the
    // download goes to a ".temp.ts" name beside the target. In the other rows the working path is
    // the save path itself. A file called just "mkv" has no extension and does not qualify.
    const Case cases[] = {
        { "http://h/x.m3u8", "/d/a.mkv", true, "/d/a.mkv.temp.ts" },
        { "http://h/x.m3u8", "/d/a.MKV", false, "/d/a.MKV" },
        { "http://h/x.m3u8", "/d/a.mp4", false, "/d/a.mp4" },
        { "http://h/x.mkv", "/d/a.mkv", false, "/d/a.mkv" },
        { "http://h/x.m3u8", "mkv", false, "mkv" },
    };
    for (const auto& c : cases) {
        auto paths = working_paths(c.url, c.save);
        EXPECT_EQ(paths.remux, c.remux) << c.save;
        EXPECT_EQ(paths.working_path, c.working) << c.save;
    }
}

TEST(RemuxArguments, SidecarsContainerAndOffsets)
{
    const fs::path temp = "/d/X.temp.ts";
    const std::vector<fs::path> sidecars { "/d/X.temp.ts.en.vtt", "/d/X.temp.ts.fr-CA.srt" };
    // The codec choices and the target close each command, after the inputs and maps: video and
    // audio are copied, subtitles are converted to SRT.
    const Args codecs { "-c:v", "copy", "-c:a", "copy", "-c:s", "srt", "-y", "/d/X" };
    auto tail = [&](Args head) {
        head.insert(head.end(), codecs.begin(), codecs.end());
        return head;
    };
    struct Case {
        const char* name;
        RemuxPlan plan;
        Args expected;
    };
    // Input 0 is the video, so two sidecars become inputs 1 and 2, while their subtitle tracks
    // count from 0. "-itsoffset" affects only the next input and is therefore repeated for each
    // sidecar; a start at 10.5 gives "-10.500", which moves the subtitles earlier. The "?" in a
    // map lets FFmpeg go on when there is no such stream. With a container the sidecars are left
    // out altogether.
    const Case cases[] = {
        { "nothing beside", { temp, {}, std::nullopt, std::nullopt, "/d/X" },
            tail({ "-i", "/d/X.temp.ts", "-map", "0:v?", "-map", "0:a?", "-map", "0:s?" }) },
        { "sidecars at start 10.5", { temp, sidecars, std::nullopt, 10.5, "/d/X" },
            tail({ "-i", "/d/X.temp.ts", "-itsoffset", "-10.500", "-i", "/d/X.temp.ts.en.vtt", "-itsoffset", "-10.500", "-i",
                "/d/X.temp.ts.fr-CA.srt", "-map", "0:v?", "-map", "0:a?", "-map", "1", "-metadata:s:s:0", "language=en", "-map", "2",
                "-metadata:s:s:1", "language=fr" }) },
        { "sidecars without offset", { temp, sidecars, std::nullopt, std::nullopt, "/d/X" },
            tail({ "-i", "/d/X.temp.ts", "-i", "/d/X.temp.ts.en.vtt", "-i", "/d/X.temp.ts.fr-CA.srt", "-map", "0:v?", "-map", "0:a?",
                "-map", "1", "-metadata:s:s:0", "language=en", "-map", "2", "-metadata:s:s:1", "language=fr" }) },
        { "container wins over sidecars", { temp, sidecars, fs::path("/d/X.temp.hls-subs.mkv"), std::nullopt, "/d/X" },
            tail({ "-i", "/d/X.temp.ts", "-i", "/d/X.temp.hls-subs.mkv", "-map", "0:v?", "-map", "0:a?", "-map", "1:s?" }) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(remux_arguments(c.plan), c.expected) << c.name;
}

TEST(RemuxArguments, OnlyAStartAboveTwoSecondsShiftsSidecars)
{
    // The limit itself does not shift: 2.0 gives nothing, while 2.001 is returned in full and not
    // as the excess over two.
    EXPECT_EQ(subtitle_offset(2.0), std::nullopt);
    EXPECT_EQ(subtitle_offset(0.0), std::nullopt);
    EXPECT_EQ(subtitle_offset(2.001), 2.001);
    EXPECT_EQ(subtitle_offset(10.5), 10.5);
}

TEST(Sidecars, LanguageAndContainerNames)
{
    // The language is the part after the temp name, cut at the hyphen: "en-US" gives "en". A
    // longer word such as "english" gives no language.
    EXPECT_EQ(sidecar_language("X.temp.ts", "X.temp.ts.en-US.vtt"), "en");
    EXPECT_EQ(sidecar_language("X.temp.ts", "X.temp.ts.vtt"), "vtt");
    EXPECT_EQ(sidecar_language("X.temp.ts", "X.temp.ts.english.srt"), std::nullopt);
    EXPECT_EQ(subtitle_container_path("/d/Movie.mkv.temp.ts"), fs::path("/d/Movie.mkv.temp.hls-subs.mkv"));
}

TEST(Sidecars, ScanKeepsOnlyNonEmptySubtitleFilesOfTheTempName)
{
    testing::TempDir dir;
    // The stream is a temporary, so the file is flushed and closed before the scan reads its size.
    auto write = [&](const std::string& name, std::string_view body) { std::ofstream(dir.path() / name) << body; };
    write("X.temp.ts", "ts");
    write("X.temp.ts.fr.SRT", "1");
    write("X.temp.ts.en.vtt", "WEBVTT");
    write("X.temp.ts.de.vtt", "");
    // Shares the first letters of the temp name but not the dot after it, so it belongs to another
    // download.
    write("X.temp.tsv.en.vtt", "WEBVTT");
    write("X.temp.ts.en.txt", "text");
    // Has a fitting name but is a folder, so the scan must look at the file type too.
    fs::create_directory(dir.path() / "X.temp.ts.es.vtt");
    auto found = find_sidecars(dir.path() / "X.temp.ts");
    // The expected order is by name, not by creation: "en" comes before "fr" although it was
    // written later. This keeps the FFmpeg input numbers stable. The upper-case "SRT" is accepted.
    EXPECT_EQ(found, (std::vector<fs::path> { dir.path() / "X.temp.ts.en.vtt", dir.path() / "X.temp.ts.fr.SRT" }));
}

}
}

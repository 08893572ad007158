/*
 * Follows a subtitle from its remote address to a cleaned private file, and checks how lines are
 * picked from the player's log. The pure steps come first: hashing, the file name, the extension
 * and the text clean-up. The SubtitleFiles fixture then runs them together through
 * download_jellyfin_subtitle, with a loopback server as the source and a temporary runtime folder
 * as the target. The log tests at the end use neither and work on line lists and small files.
 */
#include "mpv_core/player_log.h"
#include "core/siphash.h"
#include "mpv_core/subtitles.h"

#include "fakes/fake_http_server.h"
#include "shell/app_handle.h"
#include "support/temp_dir.h"

#include "../shell/fake_main_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace kemra::mpv_core {
namespace {

using ::testing::ElementsAre;

TEST(SipHash, MatchesTheReferenceVectorsAndTheZeroKeyVariant)
{
    // Reference SipHash-2-4 vectors: key 00..0f, messages 00..(n-1).
    std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    std::string message;
    EXPECT_EQ((siphash<2, 4>(message, k0, k1)), 0x726fdb47dd0e0e31ULL);
    // Builds the bytes 0 to 14 one by one, since the first is a zero that would end a C string.
    // Fifteen bytes make one full 8-byte word and a 7-byte tail; the 8-byte prefix below makes a
    // full word with no tail.
    for (int i = 0; i < 15; ++i)
        message.push_back(static_cast<char>(i));
    EXPECT_EQ((siphash<2, 4>(message, k0, k1)), 0xa129ca6149be45e5ULL);
    EXPECT_EQ((siphash<2, 4>(message.substr(0, 8), k0, k1)), 0x93f5f5799a932462ULL);
    // The file name uses the 1-3 variant with zero keys: stable for one address, different for another.
    EXPECT_EQ(subtitle_file_name("https://jf/Videos/1/subtitles/0/Stream.srt", 42),
        subtitle_file_name("https://jf/Videos/1/subtitles/0/Stream.srt", 42));
    // The two addresses end in the same file name and differ in the folder, so the hash has to
    // cover more than the last path segment.
    EXPECT_NE(subtitle_file_name("https://jf/a/subtitles/0/x.srt", 42), subtitle_file_name("https://jf/b/subtitles/0/x.srt", 42));
    // Spells out the whole name: the prefix, the number passed in, the hash in unpadded hex and
    // the extension.
    EXPECT_EQ(subtitle_file_name("", 7), fmt::format("jf-7-{:x}.vtt", siphash<1, 3>("")));
}

TEST(SubtitleExtension, FromTheLastPathDotBeforeTheQuery)
{
    struct Case {
        const char* url;
        const char* extension;
    };
    // The extension is lower-cased, and a query or fragment is cut off first, so the dot in
    // "x=a.b" does not count. Five letters pass ("webvt"), but six ("subrip"), one ("s") or a
    // hyphen ("s-t") fall back to .vtt, as does a name without a dot.
    const Case cases[] = {
        { "https://jf/Videos/1/subtitles/0/Stream.SRT?api_key=x", ".srt" },
        { "https://jf/Videos/1/subtitles/0/Stream.ass#t", ".ass" },
        { "https://jf/Videos/1/subtitles/0/Stream.subrip", ".vtt" },
        { "https://jf/Videos/1/subtitles/0/Stream", ".vtt" },
        { "https://jf/Videos/1/subtitles/0/Stream.s", ".vtt" },
        { "https://jf/Videos/1/subtitles/0/Stream.s-t", ".vtt" },
        { "https://jf/Videos/1/subtitles/0/Stream.WebVt?x=a.b", ".webvt" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(subtitle_extension(c.url), c.extension) << c.url;
}

TEST(SubtitleText, RegionMarkupIsRemovedFromWebVtt)
{
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // Only a timing line that carries a region is rebuilt, which also collapses its runs of
    // spaces; the second case keeps its double spaces. Cleaned WebVTT ends in a newline even if
    // the input did not, as "Hi" shows. The SRT case keeps its CR LF and even its region setting.
    const Case cases[] = {
        { "CR LF becomes LF, region blocks before the first cue go",
            "\xEF\xBB\xBFWEBVTT\r\nRegion: id=r1 width=40%\r\nregion:id=r2\r\n\r\n00:00.000 --> 00:01.000   region:r1 "
            "align:start\r\nHello\r\nregion: kept after a cue\r\n",
            "WEBVTT\n\n00:00.000 --> 00:01.000 align:start\nHello\nregion: kept after a cue\n" },
        { "timing lines without a region stay as they came", "WEBVTT\n\n00:00.000  -->  00:01.000 line:0\nHi",
            "WEBVTT\n\n00:00.000  -->  00:01.000 line:0\nHi\n" },
        { "not WebVTT: only the byte order mark goes", "\xEF\xBB\xBF" "1\r\n00:00:01,000 --> 00:00:02,000 region:x\r\n",
            "1\r\n00:00:01,000 --> 00:00:02,000 region:x\r\n" },
        { "not UTF-8 is left alone", "WEBVTT\n\xff\n", "WEBVTT\n\xff\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean_subtitle_text(c.in), c.out) << c.name;
    // Splits at spaces and tabs and drops the words starting with "region:" in either case,
    // including one with no value after the colon.
    EXPECT_THAT(strip_region_settings("  00:01.000\tREGION:r1  align:start region:"), ElementsAre("00:01.000", "align:start"));
}

class SubtitleFiles : public ::testing::Test {
protected:
    // The initialiser of m_app calls make_paths(), which reads m_runtime, and takes m_main_thread.
    // Both are declared above m_app and so already exist; moving them below it would use them
    // before construction.
    SubtitleFiles()
        : m_app(make_paths(), m_main_thread, 2)
    {
    }

    platform::AppPaths make_paths()
    {
        auto paths = platform::AppPaths::from_environment();
        // Points downloads and logs at the temporary folder, so the tests never touch the user's
        // real files.
        paths.runtime = m_runtime.path();
        paths.logs = m_runtime.path() / "logs";
        return paths;
    }

    testing::TempDir m_runtime { "kemra-runtime" };
    kemra::testing::FakeMainThread m_main_thread;
    shell::AppHandle m_app;
    fakes::FakeHttpServer m_server;
};

TEST_F(SubtitleFiles, JellyfinSubtitlesAreDownloadedCleanedAndPrivate)
{
    m_server.route("/Videos/1/subtitles/0/Stream.vtt", [](const fakes::FakeRequest&) {
        return fakes::FakeResponse { 200, { { "Content-Type", "text/vtt" } },
            "WEBVTT\r\nRegion: id=r\r\n\r\n00:00.000 --> 00:02.000 region:r\r\nHi\r\n" };
    });
    auto url = m_server.url("/Videos/1/subtitles/0/Stream.vtt?api_key=k");
    auto local = download_jellyfin_subtitle(m_app, url);
    // A failed download returns the address itself, so this has to hold before the result is
    // treated as a path.
    ASSERT_NE(local, url);
    std::filesystem::path file(local);
    EXPECT_EQ(file.parent_path(), m_runtime.path() / "kemra-jellyfin-subs");
    // The process id is part of the name, so two running processes do not share a file for the
    // same address.
    EXPECT_EQ(file.filename().string(), subtitle_file_name(url, static_cast<unsigned long>(::getpid())));
    EXPECT_EQ(testing::read_text(file), "WEBVTT\n\n00:00.000 --> 00:02.000\nHi\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type; 0700 leaves the folder to its
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(is_own_temp_subtitle(m_app, local));

    // Failures hand the address on to the player unchanged.
    auto missing = m_server.url("/Videos/1/subtitles/9/Stream.vtt");
    // No route exists for this address, so the download fails.
    EXPECT_EQ(download_jellyfin_subtitle(m_app, missing), missing);
    EXPECT_EQ(download_jellyfin_subtitle(m_app, "/home/u/sub.srt"), "/home/u/sub.srt");
    auto other = m_server.url("/static/sub.vtt");
    EXPECT_EQ(download_jellyfin_subtitle(m_app, other), other);
}

TEST_F(SubtitleFiles, OnlyFilesOfOurOwnFolderCountAsOurs)
{
    m_server.route("/Items/subtitles/1.srt", [](const fakes::FakeRequest&) { return fakes::FakeResponse { 200, {}, "1" }; });
    auto local = download_jellyfin_subtitle(m_app, m_server.url("/Items/subtitles/1.srt"));
    ASSERT_TRUE(is_own_temp_subtitle(m_app, local));

    // A user's own folder that happens to carry the folder's name is never ours.
    testing::TempDir elsewhere;
    // Has the same file name and the same folder name as a real download, but under another
    // parent, so comparing names alone would accept it.
    auto lookalike = elsewhere.path() / "kemra-jellyfin-subs" / std::filesystem::path(local).filename();
    testing::write_text(lookalike, "mine");
    EXPECT_FALSE(is_own_temp_subtitle(m_app, lookalike.string()));
    // The reverse case: the right folder, but a name that does not follow the download pattern.
    auto foreign = std::filesystem::path(local).parent_path() / "notes.srt";
    testing::write_text(foreign, "x");
    EXPECT_FALSE(is_own_temp_subtitle(m_app, foreign.string()));
    // Name and folder both fit, yet the entry is a link to a file outside the folder, so it must
    // not count.
    auto link = std::filesystem::path(local).parent_path() / "jf-1-abc.srt";
    std::filesystem::create_symlink(lookalike, link);
    EXPECT_FALSE(is_own_temp_subtitle(m_app, link.string()));
}

TEST_F(SubtitleFiles, DownloadsPruneFilesOlderThanADay)
{
    auto folder = subtitle_temp_folder(m_app);
    ASSERT_TRUE(folder);
    auto old_file = folder.value() / "jf-1-aaa.vtt";
    auto fresh_file = folder.value() / "jf-1-bbb.vtt";
    testing::write_text(old_file, "old");
    testing::write_text(fresh_file, "fresh");
    auto now = std::filesystem::file_time_type::clock::now();
    // 25 and 23 hours lie on either side of the one-day limit, with an hour to spare for a slow
    // run.
    std::filesystem::last_write_time(old_file, now - std::chrono::hours(25));
    std::filesystem::last_write_time(fresh_file, now - std::chrono::hours(23));
    m_server.route("/x/subtitles/1.vtt", [](const fakes::FakeRequest&) { return fakes::FakeResponse { 200, {}, "WEBVTT\n" }; });
    // Called for its side effect: pruning happens as part of a download, and no other call here
    // removes files.
    download_jellyfin_subtitle(m_app, m_server.url("/x/subtitles/1.vtt"));
    EXPECT_FALSE(std::filesystem::exists(old_file));
    EXPECT_TRUE(std::filesystem::exists(fresh_file));
}

TEST(PlayerLog, SubtitleLinesOfTheScanWindow)
{
    std::vector<std::string> lines;
    // Even numbers give subtitle lines, so 4500 of the 9000 match and the last one is 8998.
    for (int i = 0; i < 9000; ++i)
        lines.push_back(i % 2 ? fmt::format("[vo] frame {}", i) : fmt::format("[sub] line {}", i));
    // A tail of 600 still scans the last 8000 lines, numbers 1000 to 8999. They hold 4000 matches,
    // which are cut to the newest 2000.
    auto selected = select_subtitle_lines(lines, 600);
    ASSERT_EQ(selected.size(), 2000u) << "at most the last 2000 of the matches";
    EXPECT_EQ(selected.back(), "[sub] line 8998");
    // A tail above 8000 widens the scan to all 9000 lines, but the cap on the result stays.
    EXPECT_EQ(select_subtitle_lines(lines, 10000).size(), 2000u);

    // Lines are chosen by text found anywhere in them, not by the bracketed prefix alone: "[x] a
    // classic" is kept too.
    std::vector<std::string> few { "[cplayer] Subtitle track", "[x] a classic", "[vo] nothing", "[demux] track 2" };
    EXPECT_THAT(select_subtitle_lines(few, 400), ElementsAre("[cplayer] Subtitle track", "[x] a classic", "[demux] track 2"));

    // Only lines within the last 8000 (or tail) count.
    std::vector<std::string> window(8001, "[vo] x");
    // With 8001 lines the first lies just outside the 8000-line window; a tail of 8001 brings it
    // back in.
    window.front() = "[sub] too old";
    EXPECT_TRUE(select_subtitle_lines(window, 400).empty());
    EXPECT_EQ(select_subtitle_lines(window, 8001).size(), 1u);
}

TEST(PlayerLog, LogFileLines)
{
    testing::TempDir dir;
    // A CR is dropped only before an LF, so the unterminated last line keeps its own. Blank lines
    // are kept as well.
    testing::write_text(dir / "mpv.log", "a\r\nb\n\nc\r");
    EXPECT_THAT(read_log_lines(dir / "mpv.log"), ElementsAre("a", "b", "", "c\r"));
    // One byte that is not UTF-8 empties the whole result, and a missing file gives the same empty
    // list instead of an error.
    testing::write_text(dir / "bad.log", "a\xff\n");
    EXPECT_TRUE(read_log_lines(dir / "bad.log").empty());
    EXPECT_TRUE(read_log_lines(dir / "missing.log").empty());
}

}
}

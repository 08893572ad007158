/*
 * Checks the text side of stream playlists with tables of inputs and expected results: telling a
 * playlist by its first bytes, rewriting its references and resolving them to absolute addresses.
 * The rewriting tests pass a callback that plays the relay: it gets an absolute address and
 * returns the text to put in its place, or nullopt to leave the reference as written. No socket is
 * opened, so each case is a plain comparison of values.
 */
#include "proxy/stream_playlist.h"

#include <gtest/gtest.h>

namespace kemra::proxy {
namespace {

TEST(StreamPlaylist, TellsAPlaylistByItsFirstBytes)
{
    struct Case {
        std::string start;
        // Three outcomes: nullopt means the bytes so far could still grow into "#EXTM3U". So
        // "#EXT" is undecided, while "#EXTX" is false because its fifth character already differs.
        // Blanks and a byte order mark before the tag do not count against it.
        std::optional<bool> playlist;
    };
    const Case cases[] = {
        { "", std::nullopt },
        { "#EXT", std::nullopt },
        { " \r\n", std::nullopt },
        { "#EXTM3U", true },
        { "#EXTM3U\n#EXT-X-VERSION:3\n", true },
        { "\xEF\xBB\xBF\n#EXTM3U\n", true },
        { "#EXTX", false },
        { "G@\x11\x10", false },
        { "<html>", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(looks_like_playlist(c.start), c.playlist) << c.start;
}

TEST(StreamPlaylist, ReferencesThatWouldLeaveTheTokenAreRelayed)
{
    // The query and the file name drop out when a reference is resolved: "../other/seg.ts" climbs
    // from /live/u/p/ to /live/u/ and loses token=1.
    const std::string base = "http://h:8/live/u/p/index.m3u8?token=1";
    // The relay maps every host but one.
    RelayReference relay = [](const std::string& absolute) -> std::optional<std::string> {
        if (absolute.starts_with("http://unmapped/"))
            return std::nullopt;
        return "R(" + absolute + ")";
    };
    struct Case {
        std::string reference;
        std::string relayed;
    };
    // A plain relative path stays as written, since a player resolves it under the playlist's own
    // address. A leading dot is enough to have a reference relayed, even if it ends in the same
    // directory.
    const Case cases[] = {
        { "seg1.ts", "seg1.ts" },
        { "sub/seg1.ts?x=1", "sub/seg1.ts?x=1" },
        { "/hls/seg.ts", "R(http://h:8/hls/seg.ts)" },
        { "../other/seg.ts", "R(http://h:8/live/u/other/seg.ts)" },
        { "./seg.ts?x=1", "R(http://h:8/live/u/p/seg.ts?x=1)" },
        { "//cdn.example/x.ts", "R(http://cdn.example/x.ts)" },
        { "https://cdn.example/a.ts?t=1", "R(https://cdn.example/a.ts?t=1)" },
        { "http://unmapped/x.ts", "http://unmapped/x.ts" },
        { "data:text/plain,abc", "data:text/plain,abc" },
        { "skd://key-id", "skd://key-id" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rewrite_playlist(c.reference + "\n", base, relay), c.relayed + "\n") << c.reference;
        // The same reference is tried again as a quoted attribute, where the text on both sides of
        // it has to survive.
        auto tag = "#EXT-X-KEY:METHOD=AES-128,URI=\"" + c.reference + "\",IV=0x1\n";
        EXPECT_EQ(rewrite_playlist(tag, base, relay), "#EXT-X-KEY:METHOD=AES-128,URI=\"" + c.relayed + "\",IV=0x1\n")
            << c.reference;
    }
}

TEST(StreamPlaylist, EverythingButTheReferencesIsKeptByteForByte)
{
    RelayReference relay = [](const std::string& absolute) -> std::optional<std::string> { return "R(" + absolute + ")"; };
    // Only "/seg/0.ts" may change here, and the blanks around it stay. The unclosed quote in the
    // title makes no reference, and the last line gains no line end.
    const std::string playlist = "#EXTM3U\r\n"
                                 "#EXT-X-TARGETDURATION:2\r\n"
                                 "\r\n"
                                 "#EXT-X-MAP:URI=\"init.mp4\"\r\n"
                                 "#EXTINF:2.0,\r\n"
                                 "  /seg/0.ts \r\n"
                                 "#EXTINF:2.0,title with URI=\"/not/closed\r\n"
                                 "seg/1.ts";
    const std::string expected = "#EXTM3U\r\n"
                                 "#EXT-X-TARGETDURATION:2\r\n"
                                 "\r\n"
                                 "#EXT-X-MAP:URI=\"init.mp4\"\r\n"
                                 "#EXTINF:2.0,\r\n"
                                 "  R(http://h/seg/0.ts) \r\n"
                                 "#EXTINF:2.0,title with URI=\"/not/closed\r\n"
                                 "seg/1.ts";
    EXPECT_EQ(rewrite_playlist(playlist, "http://h/list.m3u8", relay), expected);
}

TEST(StreamPlaylist, ReferencesResolveAgainstTheirAddress)
{
    struct Case {
        std::string base;
        std::string reference;
        std::optional<std::string> resolved;
    };
    // A relative reference takes over the user, password and port of the base.
    const Case cases[] = {
        { "http://u:p@h:8/a/b.m3u8?q=1", "c.ts", "http://u:p@h:8/a/c.ts" },
        { "http://h/a/b.m3u8", "/x/y.ts?z=1", "http://h/x/y.ts?z=1" },
        { "http://h/a/b/c.m3u8", "../../d.ts", "http://h/d.ts" },
        { "https://h/a.m3u8", "http://other/b.ts", "http://other/b.ts" },
        { "not an address", "c.ts", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_reference(c.base, c.reference), c.resolved) << c.base << " + " << c.reference;
}

}
}

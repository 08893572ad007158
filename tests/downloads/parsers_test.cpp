/*
 * Checks the parsers that turn yt-dlp and FFmpeg output lines into numbers, plus the clamping
 * conversion from double to 64-bit counts. Most tests are tables of a line and its expected
 * record, in which a value that cannot be read is left empty without spoiling the others. Nothing
 * is run here: the lines are fixed text.
 */
#include "downloads/progress_parsers.h"

#include <gtest/gtest.h>

namespace kemra::downloads {
namespace {

TEST(YtdlpProgress, ReadsPercentTotalAndSpeed)
{
    struct Case {
        const char* line;
        YtdlpProgress expected;
    };
    // The expected values are percent, speed and total, the last two in bytes. Units are binary:
    // 2.25MiB/s is 2.25 * 1048576 = 2359296. An unknown unit such as "XB" empties just its own
    // field, and lines without progress give an empty record.
    const Case cases[] = {
        { "[download]  45.3% of ~ 120.50MiB at  2.25MiB/s ETA 00:31 (frag 12/80)", { 45.3, 2359296, 126353408 } },
        { "[download] 100% of 10.00MiB in 00:00:01 at 9.5MiB/s", { 100.0, 9961472, 10485760 } },
        { "[download]   3.0% of 2.00GiB at 512.00KiB/s ETA 01:00", { 3.0, 524288, 2147483648 } },
        { "[download]  12.5% of ~500B at Unknown B/s ETA Unknown", { 12.5, std::nullopt, 500 } },
        { "[download]  12.5% of 1.5XB at  1B/s", { 12.5, 1, std::nullopt } },
        { "[download] Destination: /tmp/x.ts", {} },
        { "[hlsnative] Downloading m3u8 manifest", {} },
        { "[download] abc% of 1MiB", { std::nullopt, std::nullopt, 1048576 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_ytdlp_progress(c.line), c.expected) << c.line;
}

TEST(FfmpegProgress, ReadsTimeAndSize)
{
    struct Case {
        const char* line;
        FfmpegStats expected;
    };
    // Here "kB" also means 1024 bytes, so 2048kB is 2097152. The time 01:02:03.5 is 3600 + 120 +
    // 3.5 = 3723.5 seconds, and a bare "12.5" is not accepted as a time.
    const Case cases[] = {
        { "frame=  250 fps=0.0 q=-1.0 size=    2048kB time=00:00:10.00 bitrate=1677.7kbits/s speed=20x", { 10.0, 2097152 } },
        { "size=N/A time=N/A bitrate=N/A speed=N/A", {} },
        { "size=     512KiB time=01:02:03.5 bitrate=", { 3723.5, 524288 } },
        // Several carriage-return updates in one line: the first counts.
        { "size=1kB time=00:00:01.00 x\rsize=2kB time=00:00:02.00", { 1.0, 1024 } },
        { "time=12.5 size=", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_ffmpeg_progress(c.line), c.expected) << c.line;
}

TEST(RemuxProgress, ReadsTimeSpeedAndBitrate)
{
    struct Case {
        const char* line;
        RemuxProgress expected;
    };
    // The bitrate becomes bytes per second with decimal kilobits: 1000 * 1000 / 8 = 125000. Unlike
    // the parser above, this one takes plain seconds such as "12.25", but not the two-part "1:2".
    // A speed of 0 counts as unknown, and a negative bitrate becomes 0.
    const Case cases[] = {
        { "size=  10kB time=00:01:00.00 bitrate=1000.0kbits/s speed=1.5x", { 60.0, 1.5, 125000 } },
        { "time=12.25 bitrate=8kbits/s speed=0x", { 12.25, std::nullopt, 1000 } },
        { "time=1:2 bitrate=kbits/s speed=N/A", {} },
        { "bitrate=N/A speed=2.0xx", { std::nullopt, 2.0, std::nullopt } },
        { "bitrate=-5.0kbits/s", { std::nullopt, std::nullopt, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_ffmpeg_remux_progress(c.line), c.expected) << c.line;
}

TEST(FfmpegDiagnostics, CountsSubtitleStreamsAndFindsStartAndDuration)
{
    const char* probe = "Input #0, hls, from 'x':\n"
                        "  Duration: 00:00:04.00, start: 10.500000, bitrate: 0 kb/s\r\n"
                        "  Stream #0:0: Video: mpeg2video\n"
                        "  Stream #0:1(eng): Subtitle: webvtt\n"
                        "  Stream #0:2(fre): Subtitle: subrip\n"
                        "Subtitle: not a stream line\n";
    // The last probe line mentions a subtitle but is no stream line, so it is not counted.
    EXPECT_EQ(count_subtitle_streams(probe), 2u);
    EXPECT_EQ(parse_ts_start(probe), 10.5);
    // A start of N/A is passed over and the next Duration line is used; a start outside a Duration
    // line is ignored.
    EXPECT_EQ(parse_ts_start("  Duration: N/A, start: N/A\n  Duration: 00:00:01.00, start: 1.4, bitrate"), 1.4);
    EXPECT_EQ(parse_ts_start("start: 3.0\n"), std::nullopt);

    EXPECT_EQ(parse_ffmpeg_duration("  Duration: 01:30:00.50, start: 0"), 5400.5);
    EXPECT_EQ(parse_ffmpeg_duration("  Duration: N/A, bitrate: N/A"), std::nullopt);
    // A duration of zero is treated as unknown, just like N/A.
    EXPECT_EQ(parse_ffmpeg_duration("  Duration: 00:00:00.00, start"), std::nullopt);
}

// Converting an out-of-range double to an unsigned integer is undefined in C++, so the function
// has to clamp first. Fractions are cut off, not rounded: 12.9 gives 12.
TEST(SaturatingU64, ClampsIntoRange)
{
    EXPECT_EQ(saturating_u64(-1.0), 0u);
    EXPECT_EQ(saturating_u64(1e30), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturating_u64(12.9), 12u);
}

}
}

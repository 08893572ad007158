/*
 * Checks how FFmpeg's stderr becomes recording progress and readable text. A table drives the
 * parser for single lines; two tests feed StderrReader pieces of output and look at the shared
 * ProgressCells and the text it keeps; the last reads a real pipe to its end. Output arrives in
 * pieces of any shape, so line ends, not calls to add, decide what counts as a line.
 */
#include "dvr/recorder/stderr_last_line.h"
#include "dvr/recorder/supervision.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <thread>

namespace kemra::dvr {
namespace {

TEST(RecordingProgress, TimeAndSizeOfOneLine)
{
    struct Case {
        std::string line;
        std::optional<double> seconds;
        std::optional<std::uint64_t> bytes;
    };
    // Both kB and KiB count as 1024 bytes: 1024kB gives 1048576 and 512KiB gives 524288.
    // 00:01:05.50 is 60 + 5.5 seconds. A size too large for 64 bits gives no value instead of a
    // wrapped one, and a time without all three fields gives none either.
    const std::vector<Case> cases {
        { "frame=  250 fps= 25 q=-1.0 size=    1024kB time=00:01:05.50 bitrate= 128.0kbits/s speed=1x", 65.5, 1048576 },
        { "size=N/A time=N/A bitrate=N/A speed=N/A", std::nullopt, std::nullopt },
        { "[out#0/mpegts] video:1kB audio:2kB Lsize=     512KiB time=01:00:00.00 bitrate=1.1kbits/s", 3600.0, 524288 },
        { "size=       0kB time=00:00:00.00", 0.0, 0 },
        { "time=1:2 size=99999999999999999999kB", std::nullopt, std::nullopt },
        { "time=aa:00:01.0", std::nullopt, std::nullopt },
        { "no progress here", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        auto progress = parse_recording_progress(c.line);
        EXPECT_EQ(progress.seconds, c.seconds) << c.line;
        EXPECT_EQ(progress.bytes, c.bytes) << c.line;
    }
}

TEST(StderrReader, SplitsOnBothLineEndsMasksUrlsAndKeepsTheCellsOnNa)
{
    auto cells = std::make_shared<ProgressCells>();
    StderrReader reader(cells, 9);
    reader.add("Input #0, hls, from 'http://u:p@h.example/live/u/p/1.m3u8?tok=1':\r\n");
    reader.add("size=     100kB time=00:00:10.00 bitrate=1\r");
    reader.add("size=N/A time=N/A bitrate=N/A\r");
    // The blank lines leave no trace in the text, and the tail without a line end appears in
    // neither text() nor last_line().
    reader.add("\n\n[tcp] Connection to rtmp://a:b@x.example/app/key refused\npartial without end");
    // 100kB is 102400 bytes. The later N/A line must not reset either cell.
    EXPECT_EQ(cells->seconds.load(), 10.0);
    EXPECT_EQ(cells->bytes.load(), 102400U);
    EXPECT_EQ(reader.text(),
        "Input #0, hls, from 'http://h.example/\u2026/1.m3u8':\n"
        "size=     100kB time=00:00:10.00 bitrate=1\n"
        "size=N/A time=N/A bitrate=N/A\n"
        "[tcp] Connection to rtmp://x.example/\u2026/key refused\n");
    EXPECT_EQ(reader.last_line(), "[tcp] Connection to rtmp://x.example/\u2026/key refused");
    EXPECT_EQ(reader.text().find("u:p"), std::string::npos);
}

TEST(StderrReader, KeepsOnlyTheLast64KiBOfWholeLines)
{
    StderrReader reader(std::make_shared<ProgressCells>(), 1);
    // A line with a four-digit number takes 51 bytes, so the loop adds about 250,000 bytes and old
    // lines have to be dropped.
    for (int i = 0; i < 5000; ++i)
        reader.add("line " + std::to_string(i) + " " + std::string(40, 'x') + "\n");
    EXPECT_LE(reader.text().size(), STDERR_KEEP_BYTES);
    EXPECT_TRUE(reader.text().starts_with("line ")) << "cut inside a line";
    EXPECT_EQ(reader.last_line(), "line 4999 " + std::string(40, 'x'));

    StderrReader silent(std::make_shared<ProgressCells>(), 2);
    EXPECT_EQ(silent.last_line(), "unknown error");
}

TEST(ReadLastStderrLine, LastLineOfAStream)
{
    struct Case {
        std::string written, last;
    };
    // Only a newline ends a line here, so lone carriage returns stay inside it, unlike in
    // StderrReader.
    const std::vector<Case> cases {
        { "", "" },
        { "one\ntwo\n", "two" },
        { "one\r\ntwo\r\n", "two" },
        { "one\nno end", "no end" },
        { "progress\rprogress 2\rfinal error\n", "progress\rprogress 2\rfinal error" },
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        // Closing the write end is what gives the reader its end of stream.
        std::thread writer([&] {
            (void)!::write(fds[1], c.written.data(), c.written.size());
            ::close(fds[1]);
        });
        EXPECT_EQ(read_last_stderr_line(UniqueFd(fds[0])), c.last) << c.written;
        writer.join();
    }
}

}
}

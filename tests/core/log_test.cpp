/*
 * Checks the log's file sink and the folding and cutting of lines on real files in temporary
 * folders. The sink tests build a DatedFileSink with small limits and write lines of known size,
 * so the number and size of the files can be worked out beforehand. The Log tests go through init
 * and logger, which share one setup for the whole process. They therefore point it at their own
 * folder first and switch it back at the end, before the folder is removed.
 */
#include "core/dated_file_sink.h"
#include "core/log.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <algorithm>
#include <sstream>

namespace kemra::log {
namespace {

TEST(DatedFileSink, MovesAFullFileAsideAndDeletesNothing)
{
    kemra::testing::TempDir dir;
    auto sink = std::make_shared<DatedFileSink>(dir.path(), "kemra", 1'000);
    spdlog::logger logger("rotation-test", sink);
    // The pattern writes the message alone; a time stamp would spoil the sizes worked out below.
    logger.set_pattern("%v");
    const std::string line(99, 'a'); // 100 bytes with the newline
    // Ten lines of 100 bytes fill a file to exactly 1000. 35 lines so make three full files and
    // leave five lines, 500 bytes, in kemra.log.
    for (int i = 0; i < 35; ++i)
        logger.info(line);
    // The sink is still open here, so its lines must be flushed before the file sizes are read.
    logger.flush();

    std::vector<std::filesystem::path> rotated;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename() != "kemra.log")
            rotated.push_back(entry.path());
    }
    ASSERT_EQ(rotated.size(), 3u);
    for (const auto& file : rotated) {
        EXPECT_EQ(std::filesystem::file_size(file), 1'000u) << file;
        EXPECT_TRUE(file.filename().string().starts_with("kemra_")) << file;
        EXPECT_EQ(file.extension(), ".log");
    }
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "kemra.log"), 500u);
}

TEST(DatedFileSink, KeepsTheFilesMovedAsideWithinTheirCountAndSizeOldestFirst)
{
    struct Case {
        const char* name;
        std::size_t max_files;
        std::uintmax_t max_bytes;
        std::size_t kept_rotations; // of the five this run makes
    };
    // Each case makes one limit bite. By size, two files of 1000 bytes fit into 2500 and a third
    // would make 3000, so two stay.
    const Case cases[] = {
        { "by count", 3, MAX_ROTATED_BYTES, 3 },
        { "by size", MAX_ROTATED_FILES, 2'500, 2 },
    };
    // Names that resemble a rotated file without being one of this log: a bare number at the end,
    // no date, or another prefix. Trimming must leave them alone.
    const std::vector<std::string> not_rotated_logs = { "kemra.log.1", "kemra_notes.log", "notes.txt",
        "other_2020-01-01_00-00-00.log" };
    for (const auto& c : cases) {
        kemra::testing::TempDir dir;
        // Files an earlier run moved aside: older than every file of this run.
        for (const char* earlier : { "kemra_2020-01-01_00-00-00.log", "kemra_2020-01-01_00-00-00_1.log",
                 "kemra_2020-01-01_00-00-00_10.log", "kemra_2020-01-01_00-00-00_2.log" })
            kemra::testing::write_text(dir / earlier, std::string(1'000, 'e'));
        for (const auto& other : not_rotated_logs)
            kemra::testing::write_text(dir / other, "not moved aside by this log");
        {
            auto sink = std::make_shared<DatedFileSink>(dir.path(), "kemra", 1'000, c.max_files, c.max_bytes);
            spdlog::logger logger("cap-test", sink);
            logger.set_pattern("%v");
            const std::string line(99, 'a');
            // 60 lines make 6000 bytes: five files moved aside and a sixth, full but not yet
            // moved, as kemra.log.
            for (int i = 0; i < 60; ++i)
                logger.info(line);
        }
        std::vector<std::string> rotated;
        for (const auto& name : kemra::testing::names_in(dir.path())) {
            bool other = std::find(not_rotated_logs.begin(), not_rotated_logs.end(), name) != not_rotated_logs.end();
            // The 2 is the first digit of the year, which keeps out kemra.log and kemra_notes.log.
            if (name.starts_with("kemra_2") && !other)
                rotated.push_back(name);
        }
        ASSERT_EQ(rotated.size(), c.kept_rotations) << c.name;
        // The files from 2020 are the oldest, so they have to go before a file of this run does.
        for (const auto& name : rotated)
            EXPECT_FALSE(name.starts_with("kemra_2020-")) << c.name << ": " << name;
        for (const auto& other : not_rotated_logs)
            EXPECT_TRUE(std::filesystem::exists(dir / other)) << c.name << ": " << other;
        EXPECT_TRUE(std::filesystem::exists(dir / "kemra.log")) << c.name;
    }
}

TEST(DatedFileSink, TrimsWhatAnEarlierRunLeftWhenItOpens)
{
    kemra::testing::TempDir dir;
    for (int i = 0; i < 6; ++i)
        kemra::testing::write_text(dir / fmt::format("kemra_2020-01-0{}_00-00-00.log", i + 1), "x");
    // Nothing is logged: opening the sink is enough to trim. Of the files dated the 1st to the
    // 6th, a limit of two leaves the 5th and the 6th.
    DatedFileSink sink(dir.path(), "kemra", 40'000, 2, MAX_ROTATED_BYTES);
    EXPECT_EQ(kemra::testing::names_in(dir.path()),
        (std::vector<std::string> { "kemra.log", "kemra_2020-01-05_00-00-00.log", "kemra_2020-01-06_00-00-00.log" }));
}

TEST(Log, ALineRepeatedInARowIsWrittenOnceWithItsCount)
{
    kemra::testing::TempDir dir;
    init({ .folder = dir.path(), .to_stdout = false });
    auto lines = [&] {
        std::stringstream text(kemra::testing::read_text(dir.path() / "kemra.log"));
        std::vector<std::string> all;
        // "[time] [level] [name] text" without the time
        for (std::string line; std::getline(text, line);)
            all.push_back(line.substr(line.find("] ") + 2));
        return all;
    };
    auto one = logger("fold-one");
    auto two = logger("fold-two");
    // The first line is written as it is and the count covers it too, so 563 calls give one line
    // and "(repeated 563 times)".
    for (int i = 0; i < 563; ++i)
        one->info("per item");
    one->info("another");
    one->info("per item");
    // The text is the same as before, but another level, and then another logger, makes it a new
    // line and not a repeat.
    one->warn("per item");
    two->warn("per item");
    two->warn("per item");
    // A different line ends the last run, so the count for the second logger comes before this one
    // in the file.
    one->info("end");
    one->flush();
    EXPECT_EQ(lines(), (std::vector<std::string> {
                           "[info] [fold-one] per item",
                           "[info] [fold-one] (repeated 563 times)",
                           "[info] [fold-one] another",
                           "[info] [fold-one] per item",
                           "[warning] [fold-one] per item",
                           "[warning] [fold-two] per item",
                           "[warning] [fold-two] (repeated 2 times)",
                           "[info] [fold-one] end",
                       }));
    init({}); // back to standard output before the folder goes
}

TEST(DatedFileSink, AppendsToAnExistingFile)
{
    kemra::testing::TempDir dir;
    kemra::testing::write_text(dir.path() / "kemra.log", "earlier\n");
    {
        auto sink = std::make_shared<DatedFileSink>(dir.path(), "kemra", 40'000);
        spdlog::logger logger("append-test", sink);
        logger.set_pattern("%v");
        logger.info("later");
    }
    EXPECT_EQ(kemra::testing::read_text(dir.path() / "kemra.log"), "earlier\nlater\n");
}

TEST(Log, CutsALongLineAtTheLimitAndCountsWhatItDropped)
{
    kemra::testing::TempDir dir;
    // The file limit is far above what this test writes, so no rotation moves the lines away from
    // kemra.log, the one file read back.
    init({ .folder = dir.path(), .max_file_bytes = 64 * 1024 * 1024, .to_stdout = false });
    auto cut_logger = logger("log-cut-test");
    auto lines = [&] {
        cut_logger->flush();
        std::stringstream text(kemra::testing::read_text(dir.path() / "kemra.log"));
        std::vector<std::string> all;
        for (std::string line; std::getline(text, line);)
            all.push_back(line);
        return all;
    };
    // With a message of one byte, the length of the line less one is the length of the prefix.
    cut_logger->info("x");
    // Time stamp, level and name: the same length on every info line.
    const std::size_t prefix = lines().back().size() - 1;
    // The limit covers prefix and message together. The note about dropped bytes comes on top, so
    // a cut line is longer than the limit.
    const std::size_t room = MAX_LINE_BYTES - prefix;
    const std::string e_acute = "\xc3\xa9";
    std::string accents;
    for (std::size_t i = 0; i < room; ++i)
        accents += e_acute;
    // Each character takes two bytes, so half as many fit. If room were 101, 50 characters would
    // stay, one byte would be left unused, and 102 of the 202 bytes would be reported as dropped.
    std::string kept_accents;
    for (std::size_t i = 0; i < room / 2; ++i)
        kept_accents += e_acute;

    struct Case {
        std::string payload;
        std::string written; // what follows the prefix
    };
    const std::string huge(10 * 1024 * 1024, 'x');
    // The first payload fits exactly and gets no note; one byte more is the smallest cut.
    for (const auto& c : {
             Case { std::string(room, 'x'), std::string(room, 'x') },
             Case { std::string(room + 1, 'x'), std::string(room, 'x') + " [line cut: 1 bytes dropped]" },
             Case { huge, std::string(room, 'x') + fmt::format(" [line cut: {} bytes dropped]", huge.size() - room) },
             // A two-byte character is never split.
             Case { accents, kept_accents + fmt::format(" [line cut: {} bytes dropped]", accents.size() - kept_accents.size()) },
         }) {
        cut_logger->info(c.payload);
        auto line = lines().back();
        ASSERT_GE(line.size(), prefix);
        EXPECT_EQ(line.substr(prefix), c.written) << "payload of " << c.payload.size() << " bytes";
    }
    // Four lines near the limit and one short one were written, which stays below five times the
    // limit only if the 10 MiB message was cut before it reached the file.
    EXPECT_LT(std::filesystem::file_size(dir.path() / "kemra.log"), 5 * MAX_LINE_BYTES);
    init({}); // back to standard output before the folder goes
}

}
}

/*
 * Checks when standard output is coloured and which lines reach the log file. The second test
 * points the process-wide logging at a temporary folder, writes through two loggers, reads the
 * file back and then resets the logging.
 */
#include "app/logging.h"

#include "core/log.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kemra::app {
namespace {

// Presence of a non-empty value decides, not its meaning: "0" switches colours off just as "1"
// does.
TEST(Logging, ColoursUnlessNoColorHasAValue)
{
    EXPECT_TRUE(stdout_colours_wanted(std::nullopt));
    EXPECT_TRUE(stdout_colours_wanted(""));
    EXPECT_FALSE(stdout_colours_wanted("1"));
    EXPECT_FALSE(stdout_colours_wanted("0"));
}

TEST(Logging, InfoToKemraLogAndTheSqlServiceWarningsOnly)
{
    kemra::testing::TempDir folder;
    platform::AppPaths paths;
    paths.logs = folder / "logs";
    configure_logging(paths, false);

    log::logger("kemra::app")->info("an info line");
    log::logger("kemra::app")->debug("a debug line");
    // This text does not occur inside "a slow statement", so the search for it below cannot match
    // the warning by accident.
    log::logger(SQL_SERVICE_LOGGER)->info("a statement");
    log::logger(SQL_SERVICE_LOGGER)->warn("a slow statement");
    // Lines may still be buffered, so both loggers are flushed before the file is read.
    log::logger("kemra::app")->flush();
    log::logger(SQL_SERVICE_LOGGER)->flush();

    EXPECT_EQ(log::current_file(), paths.logs / "kemra.log");
    auto text = kemra::testing::read_text(paths.logs / "kemra.log");
    EXPECT_NE(text.find("an info line"), std::string::npos);
    EXPECT_EQ(text.find("a debug line"), std::string::npos);
    EXPECT_EQ(text.find("a statement"), std::string::npos);
    EXPECT_NE(text.find("a slow statement"), std::string::npos);

    log::init({}); // back to standard output before the folder goes
}

}
}

/*
 * Sends log lines through the dispatcher's log command and then reads the files they end up in.
 * The log is set up with a very small file limit, so a flood of lines rotates quickly, and it
 * writes into a temporary folder. One test shows that a repeated line is folded into a single line
 * and a count, the other that different lines stay within the limits on rotated files. The logger
 * has to be flushed before the files are read.
 */
#include "core/dated_file_sink.h"
#include "core/log.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/fake_main_thread.h"
#include "shell/services/service_registration.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace kemra::shell {
namespace {

// The page's log calls, made as the page makes them, into a log folder of the test's own.
class LogServiceTest : public ::testing::Test {
protected:
    LogServiceTest()
    {
        // 400 bytes hold just a few lines, so rotation starts early unless repeats are folded.
        log::init({ .folder = folder.path(), .max_file_bytes = 400, .to_stdout = false });
        dispatcher.set_capability(main_window_capability());
        register_log_service(dispatcher);
    }
    // Runs before the members are destroyed, so the log lets go of its folder settings while the
    // folder still exists.
    ~LogServiceTest() override { log::init({}); }

    void page_log(const std::string& message)
    {
        std::optional<Result<Json>> answer;
        Invocation invocation;
        invocation.command = "plugin:log|log";
        invocation.args = { { "level", "info" }, { "message", message } };
        invocation.window_label = "main";
        invocation.respond = [&](Result<Json> result) { answer = std::move(result); };
        dispatcher.dispatch(std::move(invocation));
        // Nothing is drained here, so the command must have answered by the time dispatch()
        // returns.
        ASSERT_TRUE(answer && answer->has_value());
    }

    // Everything in the folder except the live file, in no particular order.
    std::vector<std::filesystem::path> rotated() const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().filename() != "kemra.log")
                files.push_back(entry.path());
        }
        return files;
    }

    kemra::testing::TempDir folder;
    kemra::testing::FakeMainThread main_thread;
    AppHandle app { platform::AppPaths {}, main_thread, 1 };
    Dispatcher dispatcher { app };
};

TEST_F(LogServiceTest, ALineLoggedForEveryItemOfACallIsOneLineWithItsCount)
{
    for (int item = 0; item < 563; ++item)
        page_log("could not parse the programme");
    // A different line ends the run of repeats, so the count is written ahead of it. The count of
    // 563 includes the line already written in full.
    page_log("done");
    log::logger("webview")->flush();

    // The message has 29 characters, so 563 copies would take over 16,000 bytes and rotate the
    // 400-byte file many times. No rotated file means the repeats were not written.
    EXPECT_TRUE(rotated().empty()) << "the run took " << rotated().size() << " files";
    std::stringstream text(kemra::testing::read_text(folder / "kemra.log"));
    std::vector<std::string> payloads;
    // The message is what follows the last "] " of a line, after the bracketed prefix.
    for (std::string line; std::getline(text, line);)
        payloads.push_back(line.substr(line.rfind("] ") + 2));
    EXPECT_EQ(payloads, (std::vector<std::string> { "could not parse the programme", "(repeated 563 times)", "done" }));
}

TEST_F(LogServiceTest, AFloodOfDifferentLinesLeavesTheFolderWithinItsLimits)
{
    // The number makes each message different from the one before it, so nothing is folded and the
    // files do rotate.
    for (int item = 0; item < 1'000; ++item)
        page_log(fmt::format("item {} could not be parsed", item));
    log::logger("webview")->flush();

    auto files = rotated();
    std::uintmax_t total = 0;
    for (const auto& file : files)
        total += std::filesystem::file_size(file);
    // The flood is big enough to reach the limit on the number of files, hence the exact match.
    // The byte total is checked as an upper bound.
    EXPECT_EQ(files.size(), log::MAX_ROTATED_FILES);
    EXPECT_LE(total, log::MAX_ROTATED_BYTES);
    // The newest lines stay: the last one in the live file, the oldest gone.
    EXPECT_NE(kemra::testing::read_text(folder / "kemra.log").find("item 999 could"), std::string::npos);
    // The words around the number keep "item 0 could" from matching "item 10 could".
    for (const auto& file : files)
        EXPECT_EQ(kemra::testing::read_text(file).find("item 0 could"), std::string::npos) << file;
}

}
}

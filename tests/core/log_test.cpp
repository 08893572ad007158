#include "core/dated_file_sink.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>

namespace kemra::log {
namespace {

TEST(DatedFileSink, MovesAFullFileAsideAndDeletesNothing)
{
    kemra::testing::TempDir dir;
    auto sink = std::make_shared<DatedFileSink>(dir.path(), "kemra", 1'000);
    spdlog::logger logger("rotation-test", sink);
    logger.set_pattern("%v");
    const std::string line(99, 'a'); // 100 bytes with the newline
    for (int i = 0; i < 35; ++i)
        logger.info(line);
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

}
}

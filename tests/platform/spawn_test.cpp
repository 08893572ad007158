#include "platform/run_child.h"
#include "platform/opener.h"
#include "platform/spawn.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kemra::platform {
namespace {

using kemra::testing::TempDir;

// A stand-in for xdg-open that writes its arguments and environment into a file.
class RecordingOpener {
public:
    RecordingOpener()
    {
        kemra::testing::write_text(script,
            "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; env; } > '" + (folder / "seen.tmp").string()
                + "'\nmv '" + (folder / "seen.tmp").string() + "' '" + seen.string() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    std::string wait_for_record()
    {
        for (int i = 0; i < 500 && !std::filesystem::exists(seen); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::filesystem::exists(seen) ? kemra::testing::read_text(seen) : std::string();
    }

    TempDir folder { "kemra-opener" };
    std::filesystem::path script { folder / "fake-xdg-open" };
    std::filesystem::path seen { folder / "seen" };
};

TEST(XdgOpenerTest, PassesTheTargetAsOneArgumentWithoutAShell)
{
    RecordingOpener fake;
    XdgOpener opener(fake.script.string());
    // Shell metacharacters stay part of the one argument.
    ASSERT_TRUE(opener.open("https://example.test/a b?x=1&y=$(touch /tmp/owned)"));
    auto record = fake.wait_for_record();
    EXPECT_TRUE(record.starts_with("https://example.test/a b?x=1&y=$(touch /tmp/owned)\n")) << record;
}

TEST(XdgOpenerTest, RefusesOptionLikeTargetsAndReportsAMissingProgram)
{
    RecordingOpener fake;
    XdgOpener opener(fake.script.string());
    EXPECT_FALSE(opener.open("--help"));
    EXPECT_FALSE(opener.open(""));
    auto missing = XdgOpener("kemra-no-such-opener").open("https://example.test/");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Failed to open: spawn: No such file or directory");
}

TEST(SpawnTest, KeepsProxyCredentialsFromOtherPrograms)
{
    // Only the proxy variables that carry a user name and password are left out.
    ::setenv("ALL_PROXY", "socks5h://user:pw@127.0.0.1:1080", 1);
    ::setenv("https_proxy", "http://127.0.0.1:3128", 1);
    auto environment = environment_without_proxy_credentials();
    ::unsetenv("ALL_PROXY");
    ::unsetenv("https_proxy");
    auto has = [&](std::string_view prefix) {
        return std::any_of(environment.begin(), environment.end(), [&](const std::string& e) { return e.starts_with(prefix); });
    };
    EXPECT_FALSE(has("ALL_PROXY="));
    EXPECT_TRUE(has("https_proxy=http://127.0.0.1:3128"));
    EXPECT_TRUE(has("PATH="));
}

}
}

/*
 * Takes an update through check, download and install against a fake server and looks at what is
 * left on disk. Install puts the new program in place of the configured executable or, where that
 * folder cannot be written, leaves the package in the updates folder and reports its path. The
 * relaunch target is shared by the whole process, so it carries over between tests.
 */
#include "fakes/fake_http_server.h"
#include "services/relaunch.h"
#include "support/temp_dir.h"
#include "updater/signing_tool.h"
#include "updater/updater.h"

#include <gtest/gtest.h>

namespace kemra::updater {
namespace {

using testing::mode_of;
using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

class UpdaterInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        executable = dir / "bin/kemra";
        // The executable starts with mode 0751, set below, and must still have it after an
        // install, although the package that replaces it was downloaded as a separate file.
        write_text(executable, "#!/bin/sh\necho old\n");
        ::chmod(executable.c_str(), 0751);
        package = "#!/bin/sh\necho new\n" + std::string(50'000, '#');
        auto file = dir / "kemra.new";
        write_text(file, package);
        Json document { { "version", "3.0.0" },
            { "platforms",
                { { "linux-x86_64", { { "url", server.url("/kemra") }, { "signature", key.sign(file) } } } } } };
        // The document text is copied into the handler because the document itself is gone once
        // SetUp returns, while package is a member and is reached through this.
        server.route("/releases/latest/download/latest.json",
            [text = document.dump()](const FakeRequest&) { return FakeResponse { 200, {}, text }; });
        server.route("/kemra", [this](const FakeRequest&) { return FakeResponse { 200, {}, package }; });
    }

    UpdaterConfig config()
    {
        UpdaterConfig given;
        given.feed_base = server.url("/");
        given.current_version = "2.5.6";
        given.updates_folder = dir / "cache/updates";
        given.executable = executable;
        given.public_key = [text = key.public_base64] { return std::optional(text); };
        return given;
    }

    // The rid of a downloaded and verified update.
    std::string downloaded(Updater& updater)
    {
        auto rid = updater.check().value()["rid"].get<std::string>();
        auto done = updater.download(rid, [](const Json&) {});
        EXPECT_TRUE(done) << done.error().message;
        return rid;
    }

    TempDir dir;
    FakeHttpServer server;
    testing::SigningKey key = testing::SigningKey::create(dir / "keys");
    std::filesystem::path executable;
    std::string package;
};

TEST_F(UpdaterInstallTest, AnInstallReplacesTheExecutableAndTheRestartStartsTheNewOne)
{
    Updater updater(config());
    auto rid = downloaded(updater);
    auto answer = updater.install(rid);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer.value(), (Json { { "installed", true } }));
    EXPECT_EQ(read_text(executable), package);
    EXPECT_EQ(mode_of(executable), 0751U);
    EXPECT_EQ(names_in(dir / "bin"), std::vector<std::string> { "kemra" });
    EXPECT_TRUE(names_in(dir / "cache/updates").empty());
    EXPECT_EQ(services::relaunch_target(), executable);
    EXPECT_EQ(updater.installed_path(), executable);
}

TEST_F(UpdaterInstallTest, WhereTheFolderCannotBeWrittenThePackageStaysInTheUpdatesFolder)
{
    // An earlier test in this process may have set a target. With it cleared, the expected
    // /proc/self/exe below shows that this install set none.
    services::set_relaunch_target({});
    auto given = config();
    // Making file creation fail through this hook does not depend on folder permissions, which
    // root would bypass.
    given.create = [](const std::filesystem::path&, mode_t) -> Result<UniqueFd> {
        return Error { "create: Permission denied" };
    };
    Updater updater(given);
    auto rid = downloaded(updater);
    auto answer = updater.install(rid);
    ASSERT_TRUE(answer) << answer.error().message;
    auto kept = dir / "cache/updates" / ("kemra-" + rid);
    EXPECT_EQ(answer.value(), (Json { { "installed", false }, { "path", kept.string() } }));
    EXPECT_EQ(read_text(kept), package);
    // Install makes the kept file executable, so that it can be started from where it stays.
    EXPECT_EQ(mode_of(kept), 0755U);
    EXPECT_EQ(read_text(executable), "#!/bin/sh\necho old\n");
    EXPECT_EQ(services::relaunch_target(), "/proc/self/exe");
    EXPECT_FALSE(updater.installed_path());
}

TEST_F(UpdaterInstallTest, AnUpdateNeverDownloadedIsNotInstalled)
{
    Updater updater(config());
    auto rid = updater.check().value()["rid"].get<std::string>();
    // A rid from check() without a download and a rid that was not handed out are refused with
    // different texts.
    for (const auto& asked : { rid, std::string("unknown") }) {
        auto answer = updater.install(asked);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message,
            fmt::format(fmt::runtime(asked == rid ? updater_texts::NOT_DOWNLOADED : updater_texts::UNKNOWN_RID), asked));
    }
    EXPECT_EQ(read_text(executable), "#!/bin/sh\necho old\n");
}

}
}

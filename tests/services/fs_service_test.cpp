/*
 * Drives the file, dialog and opener commands through the dispatcher, on temporary folders, and
 * checks which paths they let through. The app's own folders are in scope from the start; a path
 * picked in a dialog joins them, and a picked folder is also written to a list on disk.
 * FsServiceTest covers a single run, while KeptFoldersTest starts several ProfileRuns on the same
 * folders to see what outlasts a run. PresetDialogAnswerTest sets dialog answers through a
 * command, in place of the desktop's dialogs.
 */
#include "core/base64.h"
#include "services/fake_platform.h"
#include "platform/paths.h"
#include "services/fs_scope.h"
#include "services/platform_services.h"
#include "services/service_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace kemra::services {
namespace {

namespace fs = std::filesystem;
using kemra::testing::read_text;
using kemra::testing::TempDir;
using kemra::testing::write_text;

class FsServiceTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the services get the same FakeDialogs
    // in which tests later queue answers. The data folder is made here because tests also write
    // into it directly, without the service.
    FsServiceTest()
    {
        shell::PlatformServices platform { dialogs, std::make_shared<testing::FakeOpener>(),
            std::make_shared<testing::FakeVault>() };
        shell::register_platform_services(harness.dispatcher, harness.app, platform);
        fs::create_directories(data());
    }

    fs::path data() const { return harness.app.paths().data; }
    Result<Json> fs_op(const std::string& operation, Json args) { return harness.call("plugin:fs|" + operation, args); }

    testing::ServiceHarness harness;
    std::shared_ptr<testing::FakeDialogs> dialogs = std::make_shared<testing::FakeDialogs>();
    TempDir outside { "kemra-outside" };
};

TEST_F(FsServiceTest, ReadsAndWritesTextAndBytesInTheAppFolders)
{
    ASSERT_TRUE(fs_op("write_text_file", { { "path", "notes.txt" }, { "text", "héllo" }, { "baseDir", "AppData" } }));
    EXPECT_EQ(read_text(data() / "notes.txt"), "héllo");
    // An absolute path needs no baseDir when it lies in an app folder. append keeps the old text,
    // so the next read finds both parts.
    ASSERT_TRUE(fs_op("write_text_file",
        { { "path", (data() / "notes.txt").string() }, { "text", " more" }, { "append", true } }));
    // AppLocalData leads to the same folder that AppData wrote to.
    EXPECT_EQ(fs_op("read_text_file", { { "path", "notes.txt" }, { "baseDir", "AppLocalData" } }).value(), "héllo more");

    // The length is given because the bytes begin with a zero, which would end a C string. 0xfe
    // and 0xff are never valid UTF-8, so file bytes travel through the JSON as base64.
    std::string bytes("\x00\x01\xfe\xff", 4);
    ASSERT_TRUE(fs_op("mkdir", { { "path", "a/b" }, { "baseDir", "AppCache" }, { "recursive", true } }));
    ASSERT_TRUE(fs_op("write_file", { { "path", "a/b/blob.bin" }, { "baseDir", "AppCache" }, { "data", base64_encode(bytes) } }));
    auto read = fs_op("read_file", { { "path", "a/b/blob.bin" }, { "baseDir", "AppCache" } });
    EXPECT_EQ(base64_decode(read.value().get<std::string>()).value(), bytes);

    EXPECT_EQ(fs_op("exists", { { "path", "a/b/blob.bin" }, { "baseDir", "AppCache" } }).value(), true);
    EXPECT_EQ(fs_op("exists", { { "path", "a/none" }, { "baseDir", "AppCache" } }).value(), false);
    EXPECT_EQ(fs_op("read_dir", { { "path", "a" }, { "baseDir", "AppCache" } }).value(),
        Json::parse(R"([{"name":"b","isDirectory":true,"isFile":false,"isSymlink":false}])"));
    ASSERT_TRUE(fs_op("remove", { { "path", "a" }, { "baseDir", "AppCache" }, { "recursive", true } }));
    EXPECT_FALSE(fs::exists(harness.app.paths().cache / "a"));
}

TEST_F(FsServiceTest, ReadingAFolderAnswersThatItIsAFolderAndTheFileThreadGoesOn)
{
    fs::create_directories(harness.app.paths().logs);
    write_text(data() / "after.txt", "still served");
    // logs lies inside the data folder, and "." and the empty path both name the data folder
    // itself, so all six calls meet an existing folder.
    for (const char* operation : { "read_text_file", "read_file" }) {
        for (const char* path : { "logs", ".", "" }) {
            auto answer = fs_op(operation, { { "path", path }, { "baseDir", "AppData" } });
            ASSERT_FALSE(answer) << operation << " `" << path << "`";
            EXPECT_TRUE(answer.error().message.starts_with("fs: failed to read `")) << answer.error().message;
            EXPECT_TRUE(answer.error().message.ends_with("`: is a folder")) << answer.error().message;
        }
    }
    // The failed reads went to the same service before this one, so its answer shows that none of
    // them ended the file thread.
    EXPECT_EQ(fs_op("read_text_file", { { "path", "after.txt" }, { "baseDir", "AppData" } }).value(), "still served");
}

TEST_F(FsServiceTest, FoldersMadeInTheDataFolderAreTheOwnersOnly)
{
    // The mask drops the set-id and sticky bits, since a new folder can inherit set-group-id from
    // its parent and would then fail the comparison.
    auto mode_of = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; };
    ASSERT_TRUE(fs_op("mkdir", { { "path", "backups" }, { "baseDir", "AppData" } }));
    ASSERT_TRUE(fs_op("mkdir", { { "path", "deep/er" }, { "baseDir", "AppData" }, { "recursive", true } }));
    EXPECT_EQ(mode_of(data() / "backups"), fs::perms::owner_all);
    EXPECT_EQ(mode_of(data() / "deep" / "er"), fs::perms::owner_all);
    // Elsewhere the usual mode stays.
    ASSERT_TRUE(fs_op("mkdir", { { "path", "shared" }, { "baseDir", "AppCache" }, { "recursive", true } }));
    // umask can only be read by setting it, so it is set to 0 and put straight back. With a mask
    // of 022 the expected mode is 0777 & ~022 = 0755.
    auto mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(harness.app.paths().cache / "shared"), static_cast<fs::perms>(0777 & ~mask));
}

TEST_F(FsServiceTest, RefusesEverythingOutsideTheScopeIncludingDotDotAndLinks)
{
    write_text(outside / "secret.txt", "outside");
    fs::create_directory_symlink(outside.path(), data() / "link-out");
    fs::create_symlink(outside / "secret.txt", data() / "file-link-out");
    struct Case {
        std::string operation;
        Json args;
    };
    auto secret = (outside / "secret.txt").string();
    // The rows reach outside by absolute path, by "..", through a folder link and through a file
    // link, across reading, writing, listing, making and removing. The last three vary how the
    // path is given: relative without a baseDir, absolute with one, and with a baseDir that is no
    // app folder.
    for (const auto& c : {
             Case { "read_text_file", { { "path", secret } } },
             Case { "read_text_file", { { "path", (data() / ".." / ".." / ".." / "kemra-outside-x").string() } } },
             Case { "read_text_file", { { "path", "../../../" + outside.path().filename().string() + "/secret.txt" }, { "baseDir", "AppData" } } },
             Case { "read_text_file", { { "path", "link-out/secret.txt" }, { "baseDir", "AppData" } } },
             Case { "read_text_file", { { "path", "file-link-out" }, { "baseDir", "AppData" } } },
             Case { "write_text_file", { { "path", "link-out/new.txt" }, { "baseDir", "AppData" }, { "text", "x" } } },
             Case { "exists", { { "path", secret } } },
             Case { "read_dir", { { "path", outside.path().string() } } },
             Case { "mkdir", { { "path", (outside / "made").string() } } },
             Case { "remove", { { "path", secret } } },
             Case { "read_text_file", { { "path", "relative.txt" } } },
             Case { "read_text_file", { { "path", "/etc/passwd" }, { "baseDir", "AppData" } } },
             Case { "read_text_file", { { "path", "x" }, { "baseDir", "Home" } } },
         }) {
        auto answer = fs_op(c.operation, c.args);
        ASSERT_FALSE(answer) << c.operation << " " << c.args.dump();
        EXPECT_TRUE(answer.error().message.starts_with("fs: ")) << answer.error().message;
    }
    // A refusal must also leave no trace: the secret is intact, and neither the write through the
    // link nor the mkdir made anything.
    EXPECT_EQ(read_text(outside / "secret.txt"), "outside");
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    EXPECT_FALSE(fs::exists(outside / "made"));

    // Removing a link inside the scope removes the link, not what it points to.
    ASSERT_TRUE(fs_op("remove", { { "path", "link-out" }, { "baseDir", "AppData" }, { "recursive", true } }));
    EXPECT_FALSE(fs::exists(data() / "link-out"));
    EXPECT_TRUE(fs::exists(outside / "secret.txt"));
    // The app folders themselves stay.
    auto root = fs_op("remove", { { "path", data().string() }, { "recursive", true } });
    ASSERT_FALSE(root);
    EXPECT_TRUE(fs::exists(data()));
}

TEST_F(FsServiceTest, PathsChosenInADialogJoinTheScope)
{
    write_text(outside / "chosen.m3u", "#EXTM3U");
    write_text(outside / "neighbour.txt", "no");
    // Refused before the dialog, so the success further down can only come from the choice.
    EXPECT_FALSE(fs_op("read_text_file", { { "path", (outside / "chosen.m3u").string() } }));

    dialogs->next_paths.push_back(std::vector<fs::path> { outside / "chosen.m3u" });
    auto chosen = harness.call("plugin:dialog|open", { { "filters", Json::parse(R"([{"name":"M3U Playlist","extensions":["m3u","m3u8"]}])") } });
    ASSERT_TRUE(chosen) << chosen.error().message;
    // Without multiple the answer is one string and not a list.
    EXPECT_EQ(chosen.value(), (outside / "chosen.m3u").string());
    ASSERT_EQ(dialogs->opened.size(), 1u);
    EXPECT_EQ(dialogs->opened[0].filters[0].extensions, (std::vector<std::string> { "m3u", "m3u8" }));

    EXPECT_EQ(fs_op("read_text_file", { { "path", (outside / "chosen.m3u").string() } }).value(), "#EXTM3U");
    // One chosen file is not its folder.
    EXPECT_FALSE(fs_op("read_text_file", { { "path", (outside / "neighbour.txt").string() } }));

    // A file to save need not exist yet; a chosen folder covers what is in it.
    dialogs->next_paths.push_back(std::vector<fs::path> { outside / "export.json" });
    EXPECT_EQ(harness.call("plugin:dialog|save", { { "defaultPath", "export.json" } }).value(), (outside / "export.json").string());
    ASSERT_TRUE(fs_op("write_text_file", { { "path", (outside / "export.json").string() }, { "text", "{}" } }));
    EXPECT_EQ(read_text(outside / "export.json"), "{}");

    fs::create_directories(outside / "media" / "sub");
    dialogs->next_paths.push_back(std::vector<fs::path> { outside / "media" });
    ASSERT_TRUE(harness.call("plugin:dialog|open", { { "directory", true } }));
    EXPECT_TRUE(fs_op("read_dir", { { "path", (outside / "media" / "sub").string() } }));
    // The path starts with the chosen folder but resolves to its parent, so a check of the prefix
    // alone would let it through.
    EXPECT_FALSE(fs_op("read_dir", { { "path", (outside / "media" / "sub" / ".." / "..").string() } }));

    // Cancelled dialogs answer null and add nothing.
    dialogs->next_paths.push_back(std::nullopt);
    EXPECT_EQ(harness.call("plugin:dialog|open", Json::object()).value(), Json {});
}

TEST_F(FsServiceTest, DialogsAnswerListsBooleansAndTheirOptions)
{
    dialogs->next_paths.push_back(std::vector<fs::path> { outside / "a", outside / "b" });
    EXPECT_EQ(harness.call("plugin:dialog|open", { { "multiple", true } }).value(),
        Json::array({ (outside / "a").string(), (outside / "b").string() }));

    dialogs->next_answer = platform::MessageAnswer::Cancel;
    // ask and confirm turn the answer into a boolean, message answers null. next_answer is not
    // used up, so the Ok set below holds for both boxes after it.
    EXPECT_EQ(harness.call("plugin:dialog|ask", { { "message", "Delete?" }, { "okLabel", "Yes, Delete" } }).value(), false);
    dialogs->next_answer = platform::MessageAnswer::Ok;
    EXPECT_EQ(harness.call("plugin:dialog|confirm", { { "message", "Sure?" }, { "kind", "warning" } }).value(), true);
    EXPECT_EQ(harness.call("plugin:dialog|message", { { "message", "Done" }, { "title", "Kemra" } }).value(), Json {});
    ASSERT_EQ(dialogs->messages.size(), 3u);
    // A label of its own does not change the button set: ask still gets YesNo.
    EXPECT_EQ(dialogs->messages[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(dialogs->messages[0].ok_label, "Yes, Delete");
    EXPECT_EQ(dialogs->messages[1].kind, platform::MessageKind::Warning);
    EXPECT_EQ(dialogs->messages[2].title, "Kemra");
    // An unknown kind is refused rather than shown as a plain box.
    EXPECT_FALSE(harness.call("plugin:dialog|message", { { "message", "x" }, { "kind", "loud" } }));
}


// One run of the services on a profile's folders. What a run keeps is on disk
// once it has ended, for the next run of the same folders to find.
struct ProfileRun {
    // preset_answers is off unless a test asks for it, and decides whether the command that
    // presets dialog answers is registered.
    explicit ProfileRun(const platform::AppPaths& paths, bool preset_answers = false)
        : harness(paths)
    {
        shell::PlatformServices platform { dialogs, opener, std::make_shared<testing::FakeVault>(), preset_answers };
        shell::register_platform_services(harness.dispatcher, harness.app, platform);
    }

    Result<Json> fs_op(const std::string& operation, Json args) { return harness.call("plugin:fs|" + operation, args); }
    // This and can_open count any failure as a no, so the folder has to exist, or a missing one
    // looks the same as one out of scope.
    bool can_list(const fs::path& folder) { return fs_op("read_dir", { { "path", folder.string() } }).has_value(); }
    bool can_open(const fs::path& path) { return harness.call("plugin:opener|open_path", { { "path", path.string() } }).has_value(); }

    std::shared_ptr<testing::FakeDialogs> dialogs = std::make_shared<testing::FakeDialogs>();
    std::shared_ptr<testing::FakeOpener> opener = std::make_shared<testing::FakeOpener>();
    // Declared last so that it is destroyed first, while this run still holds its fakes.
    testing::ServiceHarness harness;
};

class KeptFoldersTest : public ::testing::Test {
protected:
    fs::path kept_file() const { return paths.data_file(platform::KEPT_FOLDERS_FILE); }
    // The folders the file lists, as written.
    Json stored() const { return Json::parse(read_text(kept_file()))["folders"]; }
    // The list holds resolved paths, and the temporary folder may itself lie behind a link, so
    // expected paths are resolved too. weakly_canonical also accepts a path whose last parts do
    // not exist.
    static std::string resolved(const fs::path& path) { return fs::weakly_canonical(path).string(); }

    TempDir root { "kemra-kept" };
    // Built from root, so it must be declared after it.
    platform::AppPaths paths = testing::fresh_paths(root);
    TempDir outside { "kemra-outside" };
};

TEST_F(KeptFoldersTest, AFolderChosenInADialogStaysInScopeInLaterRunsUntilForgotten)
{
    fs::create_directories(outside / "media" / "sub");
    fs::create_directories(outside / "other");
    write_text(outside / "one-run.m3u", "#EXTM3U");
    {
        // The run ends with its block, so the list is read below only once it is over.
        ProfileRun run(paths);
        // Resolves to media, so the later choice of media is found to be the same entry.
        run.dialogs->next_paths.push_back(std::vector<fs::path> { outside / "media" / "sub" / ".." });
        ASSERT_TRUE(run.harness.call("plugin:dialog|open", { { "directory", true } }));
        run.dialogs->next_paths.push_back(std::vector<fs::path> { outside / "other" });
        ASSERT_TRUE(run.harness.call("plugin:dialog|open", { { "directory", true } }));
        // Chosen again: still one entry.
        run.dialogs->next_paths.push_back(std::vector<fs::path> { outside / "media" });
        ASSERT_TRUE(run.harness.call("plugin:dialog|open", { { "directory", true } }));
        // A file stays a grant of this run.
        run.dialogs->next_paths.push_back(std::vector<fs::path> { outside / "one-run.m3u" });
        ASSERT_TRUE(run.harness.call("plugin:dialog|open", Json::object()));
        EXPECT_TRUE(run.fs_op("read_text_file", { { "path", (outside / "one-run.m3u").string() } }));
    }
    // Entries keep the order in which they were first chosen; choosing media again did not move
    // it.
    EXPECT_EQ(stored(), Json::array({ resolved(outside / "media"), resolved(outside / "other") }));
    EXPECT_EQ(fs::status(kept_file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    {
        ProfileRun run(paths);
        EXPECT_TRUE(run.can_list(outside / "media" / "sub"));
        EXPECT_TRUE(run.can_list(outside / "other"));
        EXPECT_FALSE(run.fs_op("read_text_file", { { "path", (outside / "one-run.m3u").string() } }));

        // Forgotten (named as the page knows it): out of the live scope at once.
        EXPECT_EQ(run.fs_op("forget_folder", { { "path", (outside / "media").string() + "/" } }).value(), true);
        EXPECT_FALSE(run.can_list(outside / "media" / "sub"));
        EXPECT_TRUE(run.can_list(outside / "other"));
        EXPECT_EQ(run.fs_op("forget_folder", { { "path", (outside / "media").string() } }).value(), false);

        // The application's own folders are never forgotten.
        for (const auto& own : { paths.data, paths.cache }) {
            // An app folder gives an error, unlike the plain false for a folder that is not kept.
            auto refused = run.fs_op("forget_folder", { { "path", own.string() } });
            ASSERT_FALSE(refused);
            EXPECT_TRUE(refused.error().message.starts_with("fs: ")) << refused.error().message;
        }
        EXPECT_FALSE(run.fs_op("forget_folder", { { "path", "relative" } }));
        EXPECT_FALSE(run.fs_op("forget_folder", Json::object()));
        // Listing a missing folder would fail as well, so the cache is made before it is tried.
        fs::create_directories(paths.cache);
        EXPECT_TRUE(run.can_list(paths.cache));

        // The list itself is closed to the page, whichever way it is named:
        // written, it would hand the page any folder at the next start.
        fs::create_symlink(kept_file(), paths.data / "alias.json");
        // The same file by its own path, through a link, and through ".." behind a folder that
        // does not exist. Comparing the plain strings would miss the last two.
        for (const auto& name : { kept_file(), paths.data / "alias.json", paths.data / "sub" / ".." / kept_file().filename() }) {
            EXPECT_FALSE(run.fs_op("read_text_file", { { "path", name.string() } })) << name;
            EXPECT_FALSE(run.fs_op("write_text_file", { { "path", name.string() }, { "text", "{\"folders\":[\"/\"]}" } })) << name;
        }
        EXPECT_FALSE(run.fs_op("remove", { { "path", kept_file().string() } }));
    }
    // media was forgotten, and none of the refused writes got through to the list.
    EXPECT_EQ(stored(), Json::array({ resolved(outside / "other") }));
    // A third start shows that forgetting reached the disk and not just the live scope.
    ProfileRun later(paths);
    EXPECT_FALSE(later.can_list(outside / "media"));
    EXPECT_TRUE(later.can_list(outside / "other"));
}

TEST_F(KeptFoldersTest, AChosenFolderOpensInTheFileManagerInLaterRunsUntilForgotten)
{
    fs::create_directories(outside / "backups" / "old");
    fs::create_directories(outside / "unchosen");
    write_text(outside / "backups" / "run.sh", "#!/bin/sh");
    write_text(outside / "picked.json", "{}");
    {
        ProfileRun run(paths);
        EXPECT_FALSE(run.can_open(outside / "backups"));
        run.dialogs->next_paths.push_back(std::vector<fs::path> { outside / "backups" });
        ASSERT_TRUE(run.harness.call("plugin:dialog|open", { { "directory", true } }));
        run.dialogs->next_paths.push_back(std::vector<fs::path> { outside / "picked.json" });
        ASSERT_TRUE(run.harness.call("plugin:dialog|open", Json::object()));
        EXPECT_TRUE(run.can_open(outside / "backups"));
    }
    // This run has an opener of its own, so what the first run opened is not in its record.
    ProfileRun later(paths);
    EXPECT_TRUE(later.can_open(outside / "backups" / "old"));
    // Never a file, even inside the folder or chosen by itself; nothing outside.
    for (const auto& refused : { outside / "backups" / "run.sh", outside / "picked.json", outside / "unchosen",
             outside / "backups" / ".." / "unchosen" })
        EXPECT_FALSE(later.can_open(refused)) << refused;
    ASSERT_EQ(later.fs_op("forget_folder", { { "path", (outside / "backups").string() } }).value(), true);
    EXPECT_FALSE(later.can_open(outside / "backups"));
    std::lock_guard lock(later.opener->mutex);
    // One entry, with links resolved: the refused paths never got as far as the opener.
    EXPECT_EQ(later.opener->opened, (std::vector<std::string> { resolved(outside / "backups" / "old") }));
}

TEST_F(KeptFoldersTest, KeptEntriesAreCheckedAgainAtStartAndTheUnusableOnesSkipped)
{
    fs::create_directories(outside / "here");
    fs::create_directories(outside / "gone");
    fs::create_directories(outside / "target");
    write_text(outside / "file", "not a folder");
    fs::create_directories(outside / "was-a-folder");
    // Resolved while these are still real folders. Taken after the swap below, was-a-folder would
    // resolve to target, and the entry would no longer name the link.
    auto here = resolved(outside / "here");
    auto gone = resolved(outside / "gone");
    auto linked = resolved(outside / "was-a-folder");
    auto file = resolved(outside / "file");
    fs::remove(outside / "gone");
    // A link put where a kept folder was leads elsewhere than the user chose.
    fs::remove(outside / "was-a-folder");
    fs::create_directory_symlink(outside / "target", outside / "was-a-folder");
    // A usable folder, a missing one, a plain file, a folder since replaced by a link, a relative
    // path and a number. Only the first may come into scope in this run.
    write_text(kept_file(),
        Json { { "folders", Json::array({ here, gone, file, linked, "relative/folder", 7 }) } }.dump());

    {
        ProfileRun run(paths);
        EXPECT_TRUE(run.can_list(outside / "here"));
        EXPECT_FALSE(run.can_list(outside / "target"));
        EXPECT_FALSE(run.fs_op("read_text_file", { { "path", file } }));
        // The skipped entries stay kept (a drive not mounted in this run), until forgotten.
        EXPECT_EQ(run.fs_op("forget_folder", { { "path", file } }).value(), true);
    }
    // file is gone as asked. The relative path and the number are dropped as well, while the
    // missing folder and the link keep their entries.
    EXPECT_EQ(stored(), Json::array({ here, gone, linked }));
    // With the folder back in place, its entry works again without a new choice.
    fs::create_directories(gone);
    ProfileRun later(paths);
    EXPECT_TRUE(later.can_list(gone));
}

TEST_F(KeptFoldersTest, AnUnreadableKeptListDoesNotStopTheStart)
{
    fs::create_directories(outside / "media");
    // A file that does not load is set aside for the user; the list starts again.
    struct Case {
        const char* content;
        bool set_aside;
    };
    // The first three do not load as a JSON object and are moved aside. The fourth does load, so
    // it is not set aside, but its folders are a string and grant nothing.
    for (auto [content, set_aside] : {
             Case { "{\"folders\": [", true },
             Case { "[\"/\"]", true },
             Case { "\xff\xfe", true },
             Case { "{\"folders\": \"/\"}", false },
         }) {
        // Clears what the case before set aside, so the count below is about this one alone.
        fs::remove_all(paths.data);
        write_text(kept_file(), content);
        {
            ProfileRun run(paths);
            ASSERT_TRUE(run.fs_op("write_text_file", { { "path", "notes.txt" }, { "text", "x" }, { "baseDir", "AppData" } }))
                << content;
            // Two of the contents name "/", which must not reach the scope.
            EXPECT_FALSE(run.can_list("/"));
            run.dialogs->next_paths.push_back(std::vector<fs::path> { outside / "media" });
            ASSERT_TRUE(run.harness.call("plugin:dialog|open", { { "directory", true } }));
        }
        // Choosing a folder wrote the list anew, with nothing carried over from the bad content.
        EXPECT_EQ(stored(), Json::array({ resolved(outside / "media") })) << content;
        auto names = testing::names_in(paths.data);
        // Counted by prefix, since the test does not fix what follows the dash.
        auto kept_aside = std::count_if(names.begin(), names.end(),
            [](const std::string& name) { return name.starts_with("kept_folders.json.unreadable-"); });
        EXPECT_EQ(kept_aside, set_aside ? 1 : 0) << content;
    }
}

// The same fixture under a name of its own, so these tests form a separate suite.
class PresetDialogAnswerTest : public KeptFoldersTest { };

TEST_F(PresetDialogAnswerTest, TheCommandExistsOnlyWhenAnswersMayBePreset)
{
    ProfileRun user(paths);
    // Without preset answers the command is not registered at all, so calling it gets the
    // dispatcher's answer for an unknown name and not a refusal by the command.
    EXPECT_FALSE(user.harness.dispatcher.contains("e2e_set_next_dialog_answer"));
    auto refused = user.harness.call("e2e_set_next_dialog_answer", { { "cancel", true } });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Command e2e_set_next_dialog_answer not found");
    // A second profile, because the first run is still alive on the other folders.
    TempDir other { "kemra-kept" };
    ProfileRun automated(testing::fresh_paths(other), true);
    EXPECT_TRUE(automated.harness.dispatcher.contains("e2e_set_next_dialog_answer"));
}

TEST_F(PresetDialogAnswerTest, APresetAnswerIsUsedOnceAndGoesTheWayOfAPick)
{
    fs::create_directories(outside / "media" / "sub");
    ProfileRun run(paths, true);
    auto preset = [&](Json args) { return run.harness.call("e2e_set_next_dialog_answer", std::move(args)); };
    auto media = (outside / "media").string();

    // Only one answer can wait. The cancel sent after it is refused and does not replace it, as
    // the dialog then still answers media.
    ASSERT_TRUE(preset({ { "paths", { media } } }));
    auto second = preset({ { "cancel", true } });
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().message.starts_with("a dialog answer is already waiting")) << second.error().message;
    EXPECT_EQ(run.harness.call("plugin:dialog|open", { { "directory", true } }).value(), media);
    // The desktop's dialog was not opened, yet media comes into scope as after a real pick.
    EXPECT_TRUE(run.dialogs->opened.empty());
    EXPECT_TRUE(run.can_list(outside / "media" / "sub"));

    // Used once: the next dialog is the desktop's again.
    run.dialogs->next_paths.push_back(std::nullopt);
    EXPECT_EQ(run.harness.call("plugin:dialog|open", { { "directory", true } }).value(), Json {});
    EXPECT_EQ(run.dialogs->opened.size(), 1u);

    auto a = (outside / "a.json").string();
    auto b = (outside / "b.json").string();
    // Without multiple only the first path is answered, and b, which the caller was not given,
    // stays out of scope.
    ASSERT_TRUE(preset({ { "paths", { a, b } } }));
    EXPECT_EQ(run.harness.call("plugin:dialog|open", Json::object()).value(), a);
    EXPECT_FALSE(run.fs_op("exists", { { "path", b } }));
    ASSERT_TRUE(preset({ { "paths", { a, b } } }));
    EXPECT_EQ(run.harness.call("plugin:dialog|open", { { "multiple", true } }).value(), Json::array({ a, b }));
    ASSERT_TRUE(preset({ { "paths", { b } } }));
    EXPECT_EQ(run.harness.call("plugin:dialog|save", Json::object()).value(), b);
    ASSERT_TRUE(preset({ { "cancel", true } }));
    EXPECT_EQ(run.harness.call("plugin:dialog|save", Json::object()).value(), Json {});
    EXPECT_TRUE(run.dialogs->saved.empty());
    // Message boxes are never preset.
    ASSERT_TRUE(preset({ { "cancel", true } }));
    // true comes from the fake's default Ok, although a cancel is waiting. The open below then
    // uses up that cancel, so opened stays at 1.
    EXPECT_EQ(run.harness.call("plugin:dialog|confirm", { { "message", "Sure?" } }).value(), true);
    EXPECT_EQ(run.dialogs->messages.size(), 1u);
    EXPECT_EQ(run.harness.call("plugin:dialog|open", Json::object()).value(), Json {});
    EXPECT_EQ(run.dialogs->opened.size(), 1u);

    // Refused are neither key, an empty list, paths that are no array, a number, a relative path,
    // a path with a zero byte, a cancel other than true, and both keys at once. The length 4 keeps
    // what follows the zero byte in the string.
    for (const auto& bad : {
             Json::object(),
             Json { { "paths", Json::array() } },
             Json { { "paths", "/one" } },
             Json { { "paths", { 1 } } },
             Json { { "paths", { "relative/path" } } },
             Json { { "paths", { std::string("/a\0b", 4) } } },
             Json { { "cancel", false } },
             Json { { "cancel", "yes" } },
             Json { { "paths", { media } }, { "cancel", true } },
         }) {
        auto answer = preset(bad);
        ASSERT_FALSE(answer) << bad.dump();
        EXPECT_FALSE(answer.error().message.empty());
    }
    // None of them left an answer waiting.
    run.dialogs->next_paths.push_back(std::nullopt);
    // An answer still waiting would have been used here, and opened would have stayed at 1.
    EXPECT_EQ(run.harness.call("plugin:dialog|open", Json::object()).value(), Json {});
    EXPECT_EQ(run.dialogs->opened.size(), 2u);
}

}
}

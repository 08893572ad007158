/*
 * Drives the store commands through the dispatcher and checks the answers against the files on
 * disk. The fixture builds an app whose data folder lies in a temporary directory, with a second
 * directory outside it as a target for links. The tests cover how deeply a value may nest, which
 * paths count as inside the data folder, and the notice given when a store was set aside. Changes
 * live in memory until "save" is called, so tests that look at a file save first.
 */
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/fake_main_thread.h"
#include "shell/services/service_registration.h"
#include "shell/store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>

namespace kemra::shell {
namespace {

using kemra::testing::read_text;
using kemra::testing::TempDir;
using kemra::testing::write_text;

// A value nesting `depth` arrays.
Json nested(std::size_t depth)
{
    // Depth 0 gives the bare number 1, and depth 2 gives [[1]].
    Json value = 1;
    for (std::size_t i = 0; i < depth; ++i)
        value = Json::array({ std::move(value) });
    return value;
}

// The store service behind the dispatcher, over a data folder of its own; the
// page's calls made as the page makes them.
class StoreServiceTest : public ::testing::Test {
protected:
    // app and dispatcher are optional members because they can be built only once the paths are
    // filled in and the data folder exists.
    StoreServiceTest()
    {
        platform::AppPaths paths;
        paths.data = root / "data";
        std::filesystem::create_directories(paths.data);
        app.emplace(paths, main_thread, 1);
        dispatcher.emplace(*app);
        dispatcher->set_capability(main_window_capability());
        register_store_service(*dispatcher);
    }

    std::filesystem::path data() const { return app->paths().data; }

    // Runs one store operation and waits for its answer, for at most drain_until's five seconds,
    // after which the result is the error "no answer".
    Result<Json> call(const std::string& operation, Json args)
    {
        std::optional<Result<Json>> answer;
        Invocation invocation;
        invocation.command = "plugin:store|" + operation;
        invocation.args = std::move(args);
        invocation.window_label = "main";
        invocation.respond = [&](Result<Json> result) {
            answer = std::move(result);
            // Empty work that wakes drain_until, which would otherwise sleep until its limit when
            // the answer comes from another thread.
            main_thread.post([] {});
        };
        dispatcher->dispatch(std::move(invocation));
        main_thread.drain_until([&] { return answer.has_value(); });
        return answer.value_or(Error { "no answer" });
    }

    TempDir root { "kemra-store-service" };
    TempDir outside { "kemra-outside" };
    kemra::testing::FakeMainThread main_thread;
    std::optional<AppHandle> app;
    std::optional<Dispatcher> dispatcher;
};

TEST_F(StoreServiceTest, SetRefusesAValueTheFileCouldNotBeReadBackWith)
{
    const Json file = { { "path", ".settings.dat" } };
    // Adds keys to a copy, so `file` keeps just the path and can serve as the arguments of "save".
    auto with = [&](Json extra) {
        Json args = file;
        args.update(extra);
        return args;
    };
    // The limit itself is allowed: 511 nested arrays are stored, and 512 are refused by the next
    // call.
    ASSERT_TRUE(call("set", with({ { "key", "deepest" }, { "value", nested(MAX_STORED_VALUE_DEPTH) } })));
    auto refused = call("set", with({ { "key", "too_deep" }, { "value", nested(MAX_STORED_VALUE_DEPTH + 1) } }));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Failed to set store key `too_deep`: the value is nested deeper than 511 levels");
    // The refused call left no trace of its key, so the save below writes a file that can be read
    // back.
    EXPECT_EQ(call("has", with({ { "key", "too_deep" } })).value(), false);
    ASSERT_TRUE(call("save", file));

    // What was saved loads at the next start.
    StoreRegistry next_start(data());
    // A separate registry has no open stores yet, so the value comes from the saved file and not
    // from the instance the service holds.
    auto reopened = next_start.open(".settings.dat");
    ASSERT_TRUE(reopened) << reopened.error().message;
    EXPECT_EQ(reopened.value()->get("deepest"), nested(MAX_STORED_VALUE_DEPTH));
}

TEST_F(StoreServiceTest, ARelativePathThroughALinkedFolderMustStayInTheDataFolder)
{
    // Four cases are laid out: a folder link that leaves the data folder, a real folder inside it,
    // a folder link that leads to that one, and a file link to an existing file outside.
    std::filesystem::create_directory_symlink(outside.path(), data() / "leads-out");
    std::filesystem::create_directories(data() / "real");
    std::filesystem::create_directory_symlink(data() / "real", data() / "stays-in");
    std::filesystem::create_symlink(outside / "target.dat", data() / "file-out.dat");
    write_text(outside / "target.dat", R"({"secret":1})");

    // The second path shortens to the first once ".." is worked out, and "." names the data folder
    // itself instead of a file in it.
    for (const char* path : { "leads-out/x.dat", "leads-out/../leads-out/x.dat", "file-out.dat", "." }) {
        auto answer = call("set", { { "path", path }, { "key", "k" }, { "value", 1 } });
        ASSERT_FALSE(answer) << path;
        EXPECT_EQ(answer.error().message,
            fmt::format("Invalid store path `{}`: expected a file name inside the data folder", path));
        // Reading is refused like writing, so the contents of the outside file cannot be fetched
        // through the link.
        EXPECT_FALSE(call("get", { { "path", path }, { "key", "secret" } })) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(outside / "x.dat"));
    EXPECT_EQ(read_text(outside / "target.dat"), R"({"secret":1})");

    // A link is no reason for refusal in itself; where it leads decides. This one ends in
    // data/real, and the saved file appears there.
    ASSERT_TRUE(call("set", { { "path", "stays-in/y.dat" }, { "key", "k" }, { "value", 1 } }));
    ASSERT_TRUE(call("save", { { "path", "stays-in/y.dat" } }));
    EXPECT_EQ(Json::parse(read_text(data() / "real" / "y.dat")), (Json { { "k", 1 } }));
    // The same file under both of its names is one store.
    EXPECT_EQ(call("get", { { "path", "real/y.dat" }, { "key", "k" } }).value(), (Json { { "exists", true }, { "value", 1 } }));
}

TEST_F(StoreServiceTest, TheFirstLoadOfAStoreSetAsideAtStartSaysSoOnce)
{
    // Entered by hand here, in place of a start that found the file unreadable.
    app->stores().note_set_aside(".settings.dat", ".settings.dat.unreadable-2026-12-19T05-35-00");
    // Another store is not affected: its load answers null, and the note stays in place for its
    // own store.
    EXPECT_EQ(call("load", { { "path", "other.dat" } }).value(), Json {});
    // The note was made for ".settings.dat" but is found under "./.settings.dat" too, as both name
    // one file. This load uses it up, so the next one answers null.
    EXPECT_EQ(call("load", { { "path", "./.settings.dat" } }).value(),
        (Json { { "setAside", ".settings.dat.unreadable-2026-12-19T05-35-00" } }));
    EXPECT_EQ(call("load", { { "path", ".settings.dat" } }).value(), Json {});
}

}
}

/*
 * Tests the local image route against real files and a real SQL service. The fixture writes one
 * image into each of two folders, opens the database and creates the key-value table; a test then
 * stores a folder list and asks for images. SQL calls and the route answer through callbacks,
 * which the helpers turn into blocking calls with a promise.
 */
#include "app/local_image_route.h"

#include "core/percent_encoding.h"
#include "services/service_harness.h"
#include "services/sql/sql_state.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <future>

namespace kemra::app {
namespace {

using services::sql::SqlState;

class LocalImageRouteTest : public ::testing::Test {
protected:
    LocalImageRouteTest()
    {
        // The route is given just the app, so the SQL state has to be managed there before the
        // first request.
        harness.app.manage(sql);
        kemra::testing::write_text(films / "Heat (1995)" / "poster.png", "PNG");
        kemra::testing::write_text(elsewhere / "poster.png", "ELSEWHERE");
        // The wait matters: the table can be created only once the database is open.
        wait_sql([&](auto answer) { sql->load("test", DB, answer); });
        wait_sql([&](auto answer) {
            sql->execute("test", DB, "CREATE TABLE app_kv (key TEXT PRIMARY KEY, value TEXT)", Json::array(), std::nullopt, answer);
        });
    }

    // Runs one SQL call and blocks until its callback has fired. The promise lives in this stack
    // frame, which is enough because get() does not return before the answer is set. A failed
    // answer is a fatal assertion, but it ends this helper and not the test that called it.
    void wait_sql(const std::function<void(std::function<void(Result<Json>)>)>& run)
    {
        std::promise<Result<Json>> done;
        run([&done](Result<Json> answer) { done.set_value(std::move(answer)); });
        auto answer = done.get_future().get();
        ASSERT_TRUE(answer) << answer.error().message;
    }

    void store_folders(const std::string& json)
    {
        // The key is the table's primary key, so storing again replaces the earlier list instead
        // of adding a row.
        wait_sql([&](auto answer) {
            sql->execute("test", DB, "INSERT OR REPLACE INTO app_kv (key, value) VALUES (?, ?)",
                Json::array({ "kemra.library.local.folders.v1", json }), std::nullopt, answer);
        });
    }

    // The route's answer for an image path.
    shell::AssetResponse ask(const std::filesystem::path& image)
    {
        std::promise<shell::AssetResponse> reply;
        // The path travels in a query string, and names such as "Heat (1995)" contain a space,
        // hence the encoding.
        bool taken = route_local_image(harness.app, "/local-image", "path=" + percent_encode(image.string()),
            [&reply](shell::AssetResponse response) { reply.set_value(std::move(response)); });
        EXPECT_TRUE(taken);
        return reply.get_future().get();
    }

    static constexpr const char* DB = "sqlite:kemra.db";
    kemra::testing::ServiceHarness harness;
    // Takes its folder from the harness, which must therefore be declared first; members are
    // initialised in declaration order. The same holds for `media` and the two paths built from
    // it.
    std::shared_ptr<SqlState> sql { std::make_shared<SqlState>(harness.app.paths().data) };
    kemra::testing::TempDir media { "kemra-route" };
    std::filesystem::path films { media.path() / "Films" };
    std::filesystem::path elsewhere { media.path() / "Elsewhere" };
};

// Both folders hold a poster.png with different contents, so the body shows which file was read.
// The same image is refused, served and refused again as the list changes, which shows that a new
// list takes effect at the next request.
TEST_F(LocalImageRouteTest, ServesImagesOfTheStoredFoldersOnly)
{
    EXPECT_EQ(ask(films / "Heat (1995)" / "poster.png").status, 403) << "no folder list yet";
    store_folders(Json::array({ { { "path", films.string() }, { "type", "movie" } } }).dump());
    auto served = ask(films / "Heat (1995)" / "poster.png");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, "PNG");
    EXPECT_EQ(served.mime_type, "image/png");
    EXPECT_EQ(ask(elsewhere / "poster.png").status, 403);
    // A folder removed from the list takes its images with it.
    store_folders("[]");
    EXPECT_EQ(ask(films / "Heat (1995)" / "poster.png").status, 403);
}

// A refusal must return false and leave the callback alone, since the caller then answers by other
// means. The second path merely begins with the route's own, which is not enough.
TEST_F(LocalImageRouteTest, LeavesOtherPathsToTheAssets)
{
    bool replied = false;
    EXPECT_FALSE(route_local_image(harness.app, "/index.html", "", [&replied](shell::AssetResponse) { replied = true; }));
    EXPECT_FALSE(route_local_image(harness.app, "/local-image/x", "path=%2Fa.png", [&replied](shell::AssetResponse) { replied = true; }));
    EXPECT_FALSE(replied);
}

}
}

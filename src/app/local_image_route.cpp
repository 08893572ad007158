/*
 * Answers image requests in two asynchronous steps: a query for the stored folder list, then a
 * runtime task that builds the response from those folders. The reply callback is copied into both
 * lambdas, while app is captured by reference and must outlive the query. A true result means the
 * path was taken, even if the answer is a 403 or comes later.
 */
#include "app/local_image_route.h"

#include "core/json.h"
#include "core/json_text.h"
#include "local_lib/local_images.h"
#include "services/sql/sql_state.h"
#include "shell/app_handle.h"

namespace kemra::app {

namespace {

// The page's own database, where the app key-value store lives.
constexpr const char* PAGE_DATABASE = "sqlite:kemra.db";

// A failed query, no row or an unexpected shape ends as an empty list, so the request still gets
// its reply.
std::vector<std::filesystem::path> folders_of(const Result<Json>& rows)
{
    if (!rows)
        return {};
    auto text = json_text_of(rows.value());
    // With exceptions turned off, unparsable text gives a discarded value, which is no array and
    // fails the next check.
    auto list = text ? Json::parse(*text, nullptr, false) : rows.value();
    if (!list.is_array() || list.empty() || !list[0].is_object())
        return {};
    auto value = list[0].find("value");
    if (value == list[0].end() || !value->is_string())
        return {};
    return local_lib::local_folders_from_json(value->get<std::string>());
}

}

bool route_local_image(shell::AppHandle& app, const std::string& path, const std::string& query,
    std::function<void(shell::AssetResponse)> reply)
{
    if (path != local_lib::LOCAL_IMAGE_ROUTE)
        return false;
    auto sql = app.state<services::sql::SqlState>();
    if (!sql) {
        reply({ 403, "text/plain; charset=utf-8", "Forbidden" });
        return true;
    }
    sql->select("local_image", PAGE_DATABASE, "SELECT value FROM app_kv WHERE key = ?",
        Json::array({ std::string(local_lib::LOCAL_FOLDERS_KEY) }), std::nullopt,
        [&app, query, reply](Result<Json> rows) {
            // The file is read on the task runtime, leaving the database's thread to the page.
            app.runtime().spawn([folders = folders_of(rows), query, reply] {
                reply(local_lib::local_image_response(query, folders));
            });
        });
    return true;
}

}

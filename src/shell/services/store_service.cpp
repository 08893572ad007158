/*
 * Gives the page its key-value stores: each command opens the store named by its `path` argument
 * and runs one operation on it. Changes made by set, delete and clear stay in memory until the
 * page asks for a save. An error on the way, such as a bad path or a missing key, becomes the
 * command's answer.
 */
#include "shell/services/service_registration.h"
#include "shell/store.h"

namespace kemra::shell {

namespace {

// The registry hands back the store it already has for this path, so the commands of one page, or
// of several, work on the same values.
Result<std::shared_ptr<Store>> store_of(CommandContext& ctx)
{
    auto path = KEMRA_TRY(ctx.args().required<std::string>("path"));
    return ctx.app().stores().open(path);
}

// Every store operation names its file; the handler gets the opened store.
template <typename F>
void add_store_op(Dispatcher& dispatcher, const char* operation, RunMode mode, F body)
{
    add_service(dispatcher, std::string("plugin:store|") + operation, mode,
        [body](CommandContext& ctx) -> Result<Json> {
            // Opened before the body runs and held until it returns, so the reference stays valid.
            // The body is skipped if opening fails.
            auto store = KEMRA_TRY(store_of(ctx));
            return body(ctx, *store);
        });
}

}

void register_store_service(Dispatcher& dispatcher)
{
    // A file set aside at start is reported to the first load of its store,
    // so the page can say why its settings are back to their defaults.
    add_store_op(dispatcher, "load", RunMode::Sync, [](CommandContext& ctx, Store&) -> Result<Json> {
        auto name = KEMRA_TRY(ctx.args().required<std::string>("path"));
        // Taking the note also removes it: a second load answers null.
        if (auto set_aside = ctx.app().stores().take_set_aside(name))
            return Json { { "setAside", *set_aside } };
        return Json {};
    });
    add_store_op(dispatcher, "get", RunMode::Sync, [](CommandContext& ctx, Store& store) -> Result<Json> {
        auto key = KEMRA_TRY(ctx.args().required<std::string>("key"));
        auto value = store.get(key);
        // `exists` tells a stored null from a missing key, as `value` is null in both cases.
        return Json { { "exists", value.has_value() }, { "value", value.value_or(Json {}) } };
    });
    add_store_op(dispatcher, "has", RunMode::Sync, [](CommandContext& ctx, Store& store) -> Result<Json> {
        auto key = KEMRA_TRY(ctx.args().required<std::string>("key"));
        return store.has(key);
    });
    add_store_op(dispatcher, "set", RunMode::Sync, [](CommandContext& ctx, Store& store) -> Result<Json> {
        auto key = KEMRA_TRY(ctx.args().required<std::string>("key"));
        auto value = KEMRA_TRY(ctx.args().optional<Json>("value")).value_or(Json {});
        // Checked before set(), so a refused value leaves the old one in place. A value left out
        // is stored as null.
        KEMRA_TRY(check_storable(key, value));
        store.set(key, std::move(value));
        return Json {};
    });
    add_store_op(dispatcher, "delete", RunMode::Sync, [](CommandContext& ctx, Store& store) -> Result<Json> {
        auto key = KEMRA_TRY(ctx.args().required<std::string>("key"));
        // Answers whether the key was there.
        return store.remove(key);
    });
    add_store_op(dispatcher, "keys", RunMode::Sync,
        [](CommandContext&, Store& store) -> Result<Json> { return Json(store.keys()); });
    add_store_op(dispatcher, "entries", RunMode::Sync,
        [](CommandContext&, Store& store) -> Result<Json> { return store.entries(); });
    add_store_op(dispatcher, "clear", RunMode::Sync, [](CommandContext&, Store& store) -> Result<Json> {
        store.clear();
        return Json {};
    });
    // Unsaved changes are lost when this succeeds; when it fails, the values in memory stay.
    add_store_op(dispatcher, "reload", RunMode::Task, [](CommandContext&, Store& store) -> Result<Json> {
        KEMRA_TRY(store.reload());
        return Json {};
    });
    add_store_op(dispatcher, "save", RunMode::Task, [](CommandContext&, Store& store) -> Result<Json> {
        KEMRA_TRY(store.save());
        return Json {};
    });
}

}

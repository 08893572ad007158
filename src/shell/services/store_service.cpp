#include "shell/services/service_registration.h"
#include "shell/store.h"

namespace kemra::shell {

namespace {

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
            auto store = KEMRA_TRY(store_of(ctx));
            return body(ctx, *store);
        });
}

}

void register_store_service(Dispatcher& dispatcher)
{
    add_store_op(dispatcher, "load", RunMode::Sync, [](CommandContext&, Store&) -> Result<Json> { return Json {}; });
    add_store_op(dispatcher, "get", RunMode::Sync, [](CommandContext& ctx, Store& store) -> Result<Json> {
        auto key = KEMRA_TRY(ctx.args().required<std::string>("key"));
        auto value = store.get(key);
        return Json { { "exists", value.has_value() }, { "value", value.value_or(Json {}) } };
    });
    add_store_op(dispatcher, "has", RunMode::Sync, [](CommandContext& ctx, Store& store) -> Result<Json> {
        auto key = KEMRA_TRY(ctx.args().required<std::string>("key"));
        return store.has(key);
    });
    add_store_op(dispatcher, "set", RunMode::Sync, [](CommandContext& ctx, Store& store) -> Result<Json> {
        auto key = KEMRA_TRY(ctx.args().required<std::string>("key"));
        auto value = KEMRA_TRY(ctx.args().optional<Json>("value"));
        store.set(key, value.value_or(Json {}));
        return Json {};
    });
    add_store_op(dispatcher, "delete", RunMode::Sync, [](CommandContext& ctx, Store& store) -> Result<Json> {
        auto key = KEMRA_TRY(ctx.args().required<std::string>("key"));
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

/*
 * Lets a page listen to events, stop listening and emit events of its own, by passing its requests
 * on to the application's event hub. Each handler reads its arguments first, so a missing one is
 * answered as an error before the hub is called.
 */
#include "shell/services/service_registration.h"

namespace kemra::shell {

void register_event_service(Dispatcher& dispatcher)
{
    add_service(dispatcher, "plugin:event|listen", RunMode::Sync, [](CommandContext& ctx) -> Result<Json> {
        auto event = KEMRA_TRY(ctx.args().required<std::string>("event"));
        auto target_json = KEMRA_TRY(ctx.args().optional<Json>("target"));
        auto handler = KEMRA_TRY(ctx.args().required<std::int64_t>("handler"));
        // Only listen checks the name here; the emitting handlers pass it on and return the error
        // that the hub gives.
        if (!is_valid_event_name(event))
            return Error::format("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`: `{}`", event);
        // A target left out is parsed as JSON null, so from_json decides what that means.
        auto target = KEMRA_TRY(EventTarget::from_json(target_json.value_or(Json {})));
        // Events need a page to go to, and a command may come without one.
        if (!ctx.page())
            return Error { "listen: no page to deliver events to" };
        return ctx.app().events().listen(ctx.page(), std::move(event), std::move(target), handler);
    });

    add_service(dispatcher, "plugin:event|unlisten", RunMode::Sync, [](CommandContext& ctx) -> Result<Json> {
        auto event = KEMRA_TRY(ctx.args().required<std::string>("event"));
        auto event_id = KEMRA_TRY(ctx.args().required<std::int64_t>("eventId"));
        // Both the event name and the id are needed to find the listener.
        ctx.app().events().unlisten(event, event_id);
        return Json {};
    });

    add_service(dispatcher, "plugin:event|emit", RunMode::Sync, [](CommandContext& ctx) -> Result<Json> {
        auto event = KEMRA_TRY(ctx.args().required<std::string>("event"));
        auto payload = KEMRA_TRY(ctx.args().optional<Json>("payload"));
        KEMRA_TRY(ctx.app().events().emit(event, payload.value_or(Json {})));
        return Json {};
    });

    add_service(dispatcher, "plugin:event|emit_to", RunMode::Sync, [](CommandContext& ctx) -> Result<Json> {
        auto target_json = KEMRA_TRY(ctx.args().required<Json>("target"));
        auto event = KEMRA_TRY(ctx.args().required<std::string>("event"));
        auto payload = KEMRA_TRY(ctx.args().optional<Json>("payload"));
        auto target = KEMRA_TRY(EventTarget::from_json(target_json));
        // Any has no single label to address, so it goes out through emit(). For the other kinds
        // only the label is passed on, not the kind.
        if (target.kind == EventTarget::Kind::Any)
            KEMRA_TRY(ctx.app().events().emit(event, payload.value_or(Json {})));
        else
            KEMRA_TRY(ctx.app().events().emit_to(target.label, event, payload.value_or(Json {})));
        return Json {};
    });
}

}

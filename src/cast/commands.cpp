/*
 * Binds the page's cast commands to the code that carries them out and turns the results into
 * JSON. Discovery, connection and address commands return their result directly. Playback commands
 * are deferred: the handler reads its arguments, wraps the responder as a CastReply and sends it
 * along with the command, and the page is answered when that reply is settled. All but the address
 * resolution work on the one CastManager kept as application state.
 */
#include "cast/commands.h"

#include "cast/cast_manager.h"
#include "cast/connect.h"
#include "cast/discovery.h"
#include "cast/logger.h"
#include "cast/playback.h"
#include "cast/resolve_url.h"
#include "cast/session.h"
#include "shell/app_handle.h"

#include <fmt/format.h>

namespace kemra::cast {

namespace {

using shell::CommandContext;
using shell::Responder;

// The sink keeps a reference to the app and is handed on to the session thread, so the app has to
// outlive the sessions that report through it.
StatusSink status_sink(shell::AppHandle& app)
{
    // A page that cannot be told is not the session's concern.
    return [&app](const CastStatus& status) { (void)app.emit("cast-status", status.to_json()); };
}

// Turns a page responder into the reply of a queued command: success becomes a JSON null, failure
// passes the error on. It runs on whichever thread settles the reply, which may be the timer's.
CastReply answer(Responder respond)
{
    return [respond = std::move(respond)](Result<void> outcome) {
        if (outcome)
            respond(Json(nullptr));
        else
            respond(outcome.release_error());
    };
}

// A playback command: reads its arguments on the main thread, queues, and
// answers when the session thread replies or the wait runs out.
template <typename Send>
shell::CommandBinding playback(std::string name, Send send)
{
    // Only the deferred handler is filled in, since the answer comes after the handler has
    // returned.
    shell::CommandBinding binding { name, nullptr, nullptr };
    binding.deferred = [send](CommandContext& ctx, Responder respond) {
        auto manager = ctx.state<CastManager>("state");
        if (!manager)
            return respond(manager.release_error());
        // From here `send` owns the responder and has to see that it is answered on every path,
        // argument errors included.
        send(ctx, *manager.value(), std::move(respond));
    };
    return binding;
}

}

std::vector<shell::CommandBinding> commands()
{
    std::vector<shell::CommandBinding> out;
    out.push_back({ "cast_start_discovery", [](CommandContext& ctx) -> Result<Json> {
                       auto manager = KEMRA_TRY(ctx.state<CastManager>("state"));
                       auto& app = ctx.app();
                       // The callback runs on the discovery thread for each resolved device and
                       // sends the whole list, not just the change, so the page can simply replace
                       // what it shows. It holds the app by reference, which must therefore last
                       // until discovery has stopped.
                       KEMRA_TRY(start_mdns_discovery(*manager, [&app](const std::vector<CastDevice>& devices) {
                           Json list = Json::array();
                           for (const auto& device : devices)
                               list.push_back(device.to_json());
                           (void)app.emit("cast-devices", list);
                       }));
                       return Json(nullptr);
                   } });
    // Returns after the browser has been released and the device list emptied, so a following
    // cast_get_devices finds nothing until a new search does.
    out.push_back({ "cast_stop_discovery", [](CommandContext& ctx) -> Result<Json> {
                       auto manager = KEMRA_TRY(ctx.state<CastManager>("state"));
                       stop_mdns_discovery(*manager);
                       return Json(nullptr);
                   } });
    out.push_back({ "cast_get_devices", [](CommandContext& ctx) -> Result<Json> {
                       auto manager = KEMRA_TRY(ctx.state<CastManager>("state"));
                       Json list = Json::array();
                       // The discovery thread replaces this list while it runs, so the lock is
                       // held for the whole walk.
                       std::lock_guard lock(manager->devices.mutex);
                       for (const auto& device : manager->devices.value)
                           list.push_back(device.to_json());
                       return list;
                   } });
    // Answers only once the device has been reached and its session thread started, so the call
    // blocks for the connection attempt. Later changes reach the page as "cast-status" events
    // through the sink.
    out.push_back({ "cast_connect", [](CommandContext& ctx) -> Result<Json> {
                       auto ip = KEMRA_TRY(ctx.args().required<std::string>("ip"));
                       auto port = KEMRA_TRY(ctx.args().required<std::uint16_t>("port"));
                       auto name = KEMRA_TRY(ctx.args().required<std::string>("name"));
                       auto manager = KEMRA_TRY(ctx.state<CastManager>("state"));
                       KEMRA_TRY(cast_connect(*manager, ip, port, name, status_sink(ctx.app())));
                       return Json(nullptr);
                   } });
    // Succeeds without a running session too; the page is then still sent a disconnected status.
    out.push_back({ "cast_disconnect", [](CommandContext& ctx) -> Result<Json> {
                       auto manager = KEMRA_TRY(ctx.state<CastManager>("state"));
                       cast_disconnect(*manager, status_sink(ctx.app()));
                       return Json(nullptr);
                   } });
    // Needs no manager and no connection, so an address can be resolved before any device is
    // chosen.
    out.push_back({ "cast_resolve_url", [](CommandContext& ctx) -> Result<Json> {
                       auto url = KEMRA_TRY(ctx.args().required<std::string>("url"));
                       auto user_agent = KEMRA_TRY(ctx.args().optional<std::string>("userAgent"));
                       return Json(KEMRA_TRY(cast_resolve_url(url, user_agent)));
                   } });

    out.push_back(playback("cast_load_media", [](CommandContext& ctx, CastManager& manager, Responder respond) {
        auto url = ctx.args().required<std::string>("url");
        auto title = ctx.args().required<std::string>("title");
        auto subtitle = ctx.args().required<std::string>("subtitle");
        auto mime_type = ctx.args().required<std::string>("mimeType");
        // The first argument that failed, in this order, gives the answer: with title and mimeType
        // both missing, the page hears about title.
        for (auto* arg : { &url, &title, &subtitle, &mime_type }) {
            if (!*arg)
                return respond(arg->release_error());
        }
        // Logged before the values are released below, which moves the strings out.
        logger()->info("[Cast] Load media requested: url=\"{}\", title=\"{}\"", loggable(url.value()), loggable(title.value()));
        // The command gets its own strings, because nothing of ctx may be relied on once this
        // handler has returned.
        send_load_command(manager, url.release_value(), title.release_value(), subtitle.release_value(),
            mime_type.release_value(), answer(std::move(respond)));
    }));
    out.push_back(playback("cast_play", [](CommandContext&, CastManager& manager, Responder respond) {
        logger()->info("[Cast] Play command received");
        // Answered through the reply, so a success here means the command was settled as done, not
        // merely queued.
        send_play_command(manager, answer(std::move(respond)));
    }));
    out.push_back(playback("cast_pause", [](CommandContext&, CastManager& manager, Responder respond) {
        logger()->info("[Cast] Pause command received");
        send_pause_command(manager, answer(std::move(respond)));
    }));
    out.push_back(playback("cast_stop", [](CommandContext&, CastManager& manager, Responder respond) {
        logger()->info("[Cast] Stop command received");
        send_stop_command(manager, answer(std::move(respond)));
    }));
    out.push_back(playback("cast_seek", [](CommandContext& ctx, CastManager& manager, Responder respond) {
        auto seconds = ctx.args().required<float>("seconds");
        if (!seconds)
            return respond(seconds.release_error());
        logger()->info("[Cast] Seek command received (seconds={})", seconds.value());
        // The position travels as an absolute number in the command's `seconds` field, passed on
        // unchanged.
        send_seek_command(manager, seconds.value(), answer(std::move(respond)));
    }));
    out.push_back(playback("cast_set_volume", [](CommandContext& ctx, CastManager& manager, Responder respond) {
        auto level = ctx.args().required<float>("level");
        if (!level)
            return respond(level.release_error());
        logger()->info("[Cast] Set volume command received (level={})", level.value());
        send_volume_command(manager, level.value(), answer(std::move(respond)));
    }));
    // Takes no argument: the command carries no wanted mute state, only the request to change it.
    out.push_back(playback("cast_toggle_mute", [](CommandContext&, CastManager& manager, Responder respond) {
        logger()->info("[Cast] Toggle mute command received");
        send_toggle_mute_command(manager, answer(std::move(respond)));
    }));
    return out;
}

}

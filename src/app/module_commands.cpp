/*
 * Gathers the bindings of the feature modules into one list and feeds them to the dispatcher. A
 * binding brings its name and handler, while the run mode of an ordinary handler comes from the
 * command table entry found by that name. A mismatch ends the process through binding_error, so it
 * shows at start-up and not when the page first calls the command.
 */
#include "app/module_commands.h"

#include "app/command_table.h"
#include "autostart/launch_at_startup.h"
#include "cast/commands.h"
#include "db_bulk_ops/commands.h"
#include "diagnostics/commands.h"
#include "discord_rp/commands.h"
#include "downloads/commands.h"
#include "dvr/commands.h"
#include "epg_streaming/commands.h"
#include "external_player/commands.h"
#include "gamepad/commands.h"
#include "icon_switcher/app_icon.h"
#include "jellyfin_web/commands.h"
#include "local_lib/commands.h"
#include "logo_cache/commands.h"
#include "mpv_canvas/commands.h"
#include "mpv_core/commands.h"
#include "mpv_popout/commands.h"
#include "openers/openers.h"
#include "proxy/commands.h"
#include "stream_probe/commands.h"
#include "sync_provider/commands.h"
#include "tray/commands.h"
#include "tvmaze/commands.h"
#include "web_server/commands.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace kemra::app {

namespace {

// Flushes by hand because abort need not flush open streams, and the message would be the only
// clue.
[[noreturn]] void binding_error(std::string_view text)
{
    fmt::print(stderr, "kemra: {}\n", text);
    std::fflush(stderr);
    std::abort();
}

}

std::vector<shell::CommandBinding> module_bindings()
{
    std::vector<shell::CommandBinding> bindings;
    // Takes each module's list by value so that its elements can be moved out, and keeps the order
    // of the calls below.
    auto append = [&bindings](std::vector<shell::CommandBinding> module) {
        bindings.insert(bindings.end(), std::make_move_iterator(module.begin()), std::make_move_iterator(module.end()));
    };
    append(db_bulk_ops::commands());
    append(diagnostics::commands());
    append(sync_provider::commands());
    append(epg_streaming::commands());
    append(mpv_core::commands());
    append(mpv_canvas::commands());
    append(mpv_popout::commands());
    append(logo_cache::commands());
    append(proxy::commands());
    append(stream_probe::commands());
    append(external_player::commands());
    append(tray::commands());
    append(autostart::commands());
    append(icon_switcher::commands());
    append(openers::commands());
    append(tvmaze::commands());
    append(web_server::commands());
    append(gamepad::commands());
    append(dvr::commands());
    append(cast::commands());
    append(downloads::commands());
    append(local_lib::commands());
    append(jellyfin_web::commands());
    append(discord_rp::commands());
    return bindings;
}

void register_bindings(shell::Dispatcher& dispatcher, std::vector<shell::CommandBinding> bindings)
{
    for (auto& binding : bindings) {
        // Looked up before the registration below moves the name out of the binding.
        const CommandEntry* entry = find_command(binding.name);
        if (!entry)
            binding_error(fmt::format("command binding {} is not in the command table", binding.name));
        // A deferred handler is registered without a mode, so the table's mode has no effect on
        // it; if a binding held both handlers, the deferred one would win.
        auto added = binding.deferred ? dispatcher.add_deferred(std::move(binding.name), std::move(binding.deferred))
                                      : dispatcher.add(std::move(binding.name), entry->mode, std::move(binding.handler));
        // binding_error does not return, so the first refused binding ends the loop and later ones
        // are not tried.
        if (!added)
            binding_error(added.error().message);
    }
}

void register_module_commands(shell::Dispatcher& dispatcher)
{
    register_bindings(dispatcher, module_bindings());
}

}

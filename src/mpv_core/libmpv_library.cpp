/*
 * Opens libmpv at run time and fills a table of function pointers from it, one time per process.
 * The outcome, a full table or an error text, lies in a function-local static that both public
 * functions read. load_libmpv reports a failure to its caller and belongs before the first player
 * call; libmpv serves code that already holds a player and ends the process if loading failed.
 */
#include "mpv_core/libmpv_library.h"

#include "core/shared_library.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace kemra::mpv_core {

namespace {

// The library's file name carries the client API's major version.
std::string library_name()
{
    // The major version sits in the upper 16 bits, so a header of API 2.x gives 2 and the name
    // "libmpv.so.2".
    return "libmpv.so." + std::to_string(MPV_CLIENT_API_VERSION >> 16);
}

// Either error is empty and each pointer in table is bound, or error has a text and table is all
// null.
struct Loaded {
    LibMpv table {};
    std::string error;
};

template <typename Function>
bool bind_symbol(const SharedLibrary& library, const char* name, Function& slot, std::string& error)
{
    if (library.bind(name, slot))
        return true;
    error = std::string("libmpv could not be loaded: missing ") + name;
    return false;
}

Loaded open_library()
{
    Loaded loaded;
    auto opened = SharedLibrary::open(library_name());
    if (!opened) {
        loaded.error = "libmpv could not be loaded: " + opened.error().message;
        return loaded;
    }
    auto& library = opened.value();
    LibMpv& t = loaded.table;
    std::string& e = loaded.error;
    // The chain stops at the first missing symbol, so error names that one.
    bool ok = bind_symbol(library, "mpv_client_api_version", t.client_api_version, e)
        && bind_symbol(library, "mpv_create", t.create, e)
        && bind_symbol(library, "mpv_initialize", t.initialize, e)
        && bind_symbol(library, "mpv_terminate_destroy", t.terminate_destroy, e)
        && bind_symbol(library, "mpv_free", t.free, e)
        && bind_symbol(library, "mpv_free_node_contents", t.free_node_contents, e)
        && bind_symbol(library, "mpv_set_property", t.set_property, e)
        && bind_symbol(library, "mpv_set_property_string", t.set_property_string, e)
        && bind_symbol(library, "mpv_get_property", t.get_property, e)
        && bind_symbol(library, "mpv_command", t.command, e)
        && bind_symbol(library, "mpv_request_log_messages", t.request_log_messages, e)
        && bind_symbol(library, "mpv_wait_event", t.wait_event, e)
        && bind_symbol(library, "mpv_wakeup", t.wakeup, e)
        && bind_symbol(library, "mpv_render_context_create", t.render_context_create, e)
        && bind_symbol(library, "mpv_render_context_set_update_callback", t.render_context_set_update_callback, e)
        && bind_symbol(library, "mpv_render_context_update", t.render_context_update, e)
        && bind_symbol(library, "mpv_render_context_render", t.render_context_render, e)
        && bind_symbol(library, "mpv_render_context_free", t.render_context_free, e);
    if (!ok)
        loaded.table = {};
    // Never closed: the player cores and their threads live until the process ends.
    library.keep_for_process();
    return loaded;
}

// The static is initialised once, even when several threads arrive together. A failure is kept
// like a success, so later calls do not try again.
const Loaded& loaded_library()
{
    static const Loaded loaded = open_library();
    return loaded;
}

}

Result<const LibMpv*> load_libmpv()
{
    const Loaded& loaded = loaded_library();
    if (!loaded.error.empty())
        return Error { loaded.error };
    return &loaded.table;
}

const LibMpv& libmpv()
{
    const Loaded& loaded = loaded_library();
    // Handing out the empty table would lead to calls through null pointers.
    if (!loaded.error.empty())
        std::abort();
    return loaded.table;
}

}

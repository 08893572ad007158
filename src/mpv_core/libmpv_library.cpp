#include "mpv_core/libmpv_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace kemra::mpv_core {

namespace {

// The library's file name carries the client API's major version.
std::string library_name()
{
    return "libmpv.so." + std::to_string(MPV_CLIENT_API_VERSION >> 16);
}

struct Loaded {
    LibMpv table {};
    std::string error;
};

template <typename Function>
bool bind(void* library, const char* name, Function& slot, std::string& error)
{
    void* symbol = dlsym(library, name);
    if (!symbol) {
        error = std::string("libmpv could not be loaded: missing ") + name;
        return false;
    }
    slot = reinterpret_cast<Function>(symbol);
    return true;
}

Loaded open_library()
{
    Loaded loaded;
    // Never closed: the player cores and their threads live until the process ends.
    void* library = dlopen(library_name().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        loaded.error = std::string("libmpv could not be loaded: ") + (reason ? reason : library_name());
        return loaded;
    }
    LibMpv& t = loaded.table;
    std::string& e = loaded.error;
    bool ok = bind(library, "mpv_client_api_version", t.client_api_version, e)
        && bind(library, "mpv_create", t.create, e)
        && bind(library, "mpv_initialize", t.initialize, e)
        && bind(library, "mpv_terminate_destroy", t.terminate_destroy, e)
        && bind(library, "mpv_free", t.free, e)
        && bind(library, "mpv_free_node_contents", t.free_node_contents, e)
        && bind(library, "mpv_set_property", t.set_property, e)
        && bind(library, "mpv_set_property_string", t.set_property_string, e)
        && bind(library, "mpv_get_property", t.get_property, e)
        && bind(library, "mpv_command", t.command, e)
        && bind(library, "mpv_request_log_messages", t.request_log_messages, e)
        && bind(library, "mpv_wait_event", t.wait_event, e)
        && bind(library, "mpv_wakeup", t.wakeup, e)
        && bind(library, "mpv_render_context_create", t.render_context_create, e)
        && bind(library, "mpv_render_context_set_update_callback", t.render_context_set_update_callback, e)
        && bind(library, "mpv_render_context_update", t.render_context_update, e)
        && bind(library, "mpv_render_context_render", t.render_context_render, e)
        && bind(library, "mpv_render_context_free", t.render_context_free, e);
    if (!ok)
        loaded.table = {};
    return loaded;
}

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
    if (!loaded.error.empty())
        std::abort();
    return loaded.table;
}

}

#pragma once

#include "core/result.h"

#include <mpv/client.h>
#include <mpv/render.h>

namespace kemra::mpv_core {

// The libmpv entry points the player uses. The library (and the hundred-odd
// codec and output libraries it pulls in) is opened when the first player core
// is created rather than bound at program start, where it would hold back the
// window's first frame.
struct LibMpv {
    decltype(&::mpv_client_api_version) client_api_version;
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminate_destroy;
    decltype(&::mpv_free) free;
    decltype(&::mpv_free_node_contents) free_node_contents;
    decltype(&::mpv_set_property) set_property;
    decltype(&::mpv_set_property_string) set_property_string;
    decltype(&::mpv_get_property) get_property;
    decltype(&::mpv_command) command;
    decltype(&::mpv_request_log_messages) request_log_messages;
    decltype(&::mpv_wait_event) wait_event;
    decltype(&::mpv_wakeup) wakeup;
    decltype(&::mpv_render_context_create) render_context_create;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback;
    decltype(&::mpv_render_context_update) render_context_update;
    decltype(&::mpv_render_context_render) render_context_render;
    decltype(&::mpv_render_context_free) render_context_free;
};

// Opens the library once; later calls answer the same table, or the same error
// ("libmpv could not be loaded: ...") when it is missing or lacks an entry point.
Result<const LibMpv*> load_libmpv();

// The table of the already opened library. Only code holding a player core
// calls it, and a core exists only after load_libmpv succeeded.
const LibMpv& libmpv();

}

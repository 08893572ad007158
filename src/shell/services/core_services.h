#pragma once

namespace kemra::shell {

class Dispatcher;

// The shell's own services: event, store, log, app, path and window.
void register_core_services(Dispatcher& dispatcher);

}

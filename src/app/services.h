#pragma once

namespace kemra::shell {
class Dispatcher;
}

namespace kemra::app {

// Every shell service the page calls as "plugin:<service>|<operation>".
void register_services(shell::Dispatcher& dispatcher);

}

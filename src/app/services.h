#pragma once

namespace kemra::shell {
class AppHandle;
class Dispatcher;
}

namespace kemra::app {

// Every shell service the page calls as "plugin:<service>|<operation>". With
// the test-only automation switch on, also the services' test commands.
void register_services(shell::Dispatcher& dispatcher, shell::AppHandle& app, bool test_automation);

}

#pragma once

namespace kemra::shell {
class Dispatcher;
}

namespace kemra::app {

// Commands that only the end-to-end tests use, registered only when the
// test-only automation switch is on.
void register_test_commands(shell::Dispatcher& dispatcher);

}

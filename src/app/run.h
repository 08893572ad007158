#pragma once

namespace kemra::app {

// Starts the native host: logging, the shell's services, the main window and
// the event loop. Answers the process exit code.
int run(int argc, char** argv);

}

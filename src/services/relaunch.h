#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kemra::services {

// A restart of the program: once the process has shut down in order (the event
// loop ended, main returned, the state objects were destroyed), the same
// executable starts again in its place with the same arguments.
//
// The plan lives for the whole process, beyond every object of the app,
// because it is carried out from an exit handler after they are gone.
void request_relaunch();
// An exit the quit guard cancels must not restart later: it forgets the request.
void cancel_relaunch();
bool relaunch_requested();
// The executable a restart starts: after an update has replaced the program's
// file, the new one at that path. Without it the restart starts the running
// process's own image.
void set_relaunch_target(std::filesystem::path executable);
// What a restart would start now: the target given, else "/proc/self/exe".
std::filesystem::path relaunch_target();

}

/*
 * Binds the tray's one shell command to its handler.
 */
#include "tray/commands.h"

#include "tray/tray_actions.h"

namespace kemra::tray {

std::vector<shell::CommandBinding> commands()
{
    return { { "set_minimize_to_tray", set_minimize_to_tray } };
}

}

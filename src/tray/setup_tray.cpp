#include "tray/setup_tray.h"

namespace kemra::tray {

Result<void> setup_tray(shell::AppHandle&)
{
    // Not built yet: the program runs without a tray icon.
    return {};
}

}

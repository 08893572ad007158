/*
 * Reads the debug switches from the environment.
 */
#include "gamepad/debug_switches.h"

#include "core/ascii.h"

#include <cstdlib>

namespace kemra::gamepad {

namespace {

std::optional<std::string_view> environment(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable becomes nullopt, since a string_view must not be built from null.
    return value ? std::optional<std::string_view>(value) : std::nullopt;
}

}

bool switch_value_on(std::optional<std::string_view> value)
{
    return value && (*value == "1" || ascii_lower(*value) == "true");
}

bool gamepad_debug_on()
{
    // Initialised on the first call, thread-safely; later changes to the environment have no
    // effect.
    static const bool on = switch_value_on(environment("KEMRA_GAMEPAD_DEBUG"));
    return on;
}

bool hid_debug_on()
{
    static const bool on = switch_value_on(environment("KEMRA_HID_DEBUG"));
    return on;
}

}

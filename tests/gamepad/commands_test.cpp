/*
 * Checks the gamepad command bindings by calling their handlers directly on an app handle built
 * over a temporary data folder. Pads are put into the app's controller registry and must come back
 * through the command as JSON.
 */
#include "gamepad/commands.h"
#include "gamepad/controller_registry.h"
#include "gamepad/gamepad_listener.h"
#include "shell/app_handle.h"
#include "support/handler_call.h"
#include "support/temp_dir.h"

#include "../shell/fake_main_thread.h"

#include <gtest/gtest.h>

namespace kemra::testing {
namespace {

Result<Json> run(shell::AppHandle& app, const std::string& name)
{
    for (const auto& binding : gamepad::commands()) {
        if (binding.name == name)
            return call_handler(app, binding.handler, name, Json::object());
    }
    // A name that no binding carries becomes an error result, so a renamed command shows up in the
    // test.
    return Error { "no binding" };
}

TEST(GamepadCommands, TheListIsABareArrayOfTheRegistry)
{
    TempDir folder;
    platform::AppPaths paths;
    paths.data = folder.path();
    FakeMainThread main_thread;
    shell::AppHandle app(paths, main_thread, 1);

    EXPECT_EQ(run(app, "get_connected_gamepads").value(), Json::array());
    gamepad::controller_registry(app)->register_gamepad({ 100, "Pad (HID 054c:09cc)", true, "hid-054c:09cc:/dev/hidraw0" });
    // Same id 100 as the line above: the later registration replaces the earlier one, so the list
    // below holds one pad with the second name.
    gamepad::controller_registry(app)->register_gamepad({ 100, "Pad again (HID 054c:09cc)", true, "hid-054c:09cc:/dev/hidraw0" });
    EXPECT_EQ(run(app, "get_connected_gamepads").value(),
        Json::parse(R"j([{"id":100,"name":"Pad again (HID 054c:09cc)","is_connected":true,"uuid":"hid-054c:09cc:/dev/hidraw0"}])j"));
    EXPECT_TRUE(run(app, "gamepad_debug_enabled").value().is_boolean());
}

}
}

#include "autostart/startup_tray.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace kemra::autostart {

namespace {

// The kernel's copy of argv: NUL-terminated arguments one after another. It
// stays the original command line whatever GTK removes from argv.
std::vector<std::string> own_arguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::string::size_type start = 0;
    while (start < bytes.size()) {
        auto end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        arguments.emplace_back(bytes, start, end - start);
        start = end + 1;
    }
    return arguments;
}

}

bool has_startup_tray_argument(std::span<const std::string> arguments)
{
    return std::ranges::find(arguments, STARTUP_TRAY_ARGUMENT) != arguments.end();
}

bool started_via_startup_tray()
{
    return has_startup_tray_argument(own_arguments());
}

}

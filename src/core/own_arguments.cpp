/*
 * Splits the kernel's NUL-separated bytes into one string per argument; if the file cannot be
 * opened, the list is empty.
 */
#include "core/own_arguments.h"

#include <fstream>
#include <iterator>

namespace kemra {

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
        // Empty arguments keep their place: "a\0\0b\0" gives "a", "" and "b".
        arguments.emplace_back(bytes, start, end - start);
        start = end + 1;
    }
    return arguments;
}

}

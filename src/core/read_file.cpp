/*
 * Loads a file into one string; an empty file gives an empty string, not nullopt.
 */
#include "core/read_file.h"

#include <fstream>
#include <iterator>

namespace kemra {

std::optional<std::string> read_file_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    // Buffer iterators skip no whitespace, unlike formatted extraction.
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    return bytes;
}

}

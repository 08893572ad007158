#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kemra {

// A whole file's bytes; none when it is missing or cannot be read.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

}

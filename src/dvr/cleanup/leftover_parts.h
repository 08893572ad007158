#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

namespace kemra::dvr {

// The names of files this program writes before moving them into place: a
// conversion's "<name>.mp4.part" or "<name>.mkv.part", a join's "<name>.ts.part".
bool is_leftover_part_name(std::string_view name);

// Removes such files left by an earlier run: only regular files directly in
// each of the resolved folders (as recordings_folders answers them), never
// through a link. Answers how many went.
std::size_t remove_leftover_parts(const std::vector<std::filesystem::path>& folders);

}

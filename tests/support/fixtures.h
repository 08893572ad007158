#pragma once

#include <filesystem>
#include <string>

namespace kemra::testing {

// A file under tests/fixtures, shared with the page's tests.
std::filesystem::path fixture_path(const std::string& name);
std::string read_fixture(const std::string& name);

}

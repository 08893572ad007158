/*
 * Finds test fixtures under the folder compiled in as KEMRA_FIXTURES_DIR; reading a missing one
 * throws with its full path.
 */
#include "support/fixtures.h"

#include "support/temp_dir.h"

#include <stdexcept>

namespace kemra::testing {

std::filesystem::path fixture_path(const std::string& name)
{
    return std::filesystem::path(KEMRA_FIXTURES_DIR) / name;
}

std::string read_fixture(const std::string& name)
{
    auto path = fixture_path(name);
    if (!std::filesystem::exists(path))
        throw std::runtime_error("missing fixture " + path.string());
    return read_text(path);
}

}

#pragma once

#include <nlohmann/json.hpp>

namespace kemra {
using Json = nlohmann::json;
}

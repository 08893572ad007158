#pragma once

#include <string>
#include <string_view>

namespace kemra::fakes {

// `text` as one gzip member, compressed at zlib `level` (0-9).
std::string gzip(std::string_view text, int level = 6);

}

#pragma once

#include <string>
#include <string_view>

namespace kemra {

// The bytes as UTF-8 text: every byte that does not start a valid sequence
// becomes U+FFFD. Valid text comes back unchanged.
std::string lossy_utf8(std::string_view bytes);

}

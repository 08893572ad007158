#pragma once

#include <string>
#include <string_view>

namespace kemra::net {

// Masks credentials inside any address found in a text: the user information
// before "@" and the values of password, username and token query keys. Error
// texts pass through it before they leave this module.
std::string scrub_credentials(std::string_view text);

}

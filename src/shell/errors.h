#pragma once

// Texts the page and the tests match: kept in one place.
namespace kemra::shell::texts {

inline constexpr const char* COMMAND_NOT_FOUND = "Command {} not found";
inline constexpr const char* NOT_ALLOWED_BY_ACL = "Command {} not allowed by ACL";
inline constexpr const char* MISSING_REQUIRED_KEY = "command {} missing required key {}";
inline constexpr const char* INVALID_ARGS = "invalid args `{}` for command `{}`: {}";
// An exception that escaped a command's work (a bug), as the page sees it.
inline constexpr const char* COMMAND_FAILED = "command {} failed: {}";
inline constexpr const char* STATE_NOT_MANAGED =
    "state not managed for field `{}` on command `{}`. The state must be managed before the command is used";

}

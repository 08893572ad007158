#pragma once

#include "core/unique_fd.h"

#include <string>

namespace kemra::dvr {

// Reads a child's standard error to its end and answers its last line (a
// final line without a line feed counts; "\r\n" endings lose the "\r"), or
// the empty text. A read error ends the reading.
std::string read_last_stderr_line(UniqueFd stderr_pipe);

}

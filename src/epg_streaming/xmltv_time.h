#pragma once

#include <string>
#include <string_view>

namespace kemra::epg_streaming {

// "YYYYMMDDhhmmss +hhmm" to "YYYY-MM-DDThh:mm:ss+hh:mm" by moving characters
// only; other forms pass through as described beside each step.
std::string xmltv_time_to_iso(std::string_view value);

// An RFC 3339 time (or one whose offset lacks the colon) to UTC text with
// milliseconds and "Z", so stored times sort as text; anything else unchanged.
std::string iso_time_to_utc(std::string_view value);

}

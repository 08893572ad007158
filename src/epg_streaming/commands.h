#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::epg_streaming {

// The guide import commands: stream_parse_epg, stream_parse_epg_multi,
// parse_epg_file, cache_entire_epg_db, epg_bulk_load_start,
// epg_bulk_load_finish and epg_timing_run_end. All of them block for a while
// (downloads, database waits), so they run as tasks.
std::vector<shell::CommandBinding> commands();

}

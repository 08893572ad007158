#pragma once

#include "core/result.h"
#include "dvr/database.h"

#include <memory>

namespace kemra::epg_streaming {

// Drops the time, source and title indexes of `programs` for a full guide sync;
// the stream index stays, the imports select by stream.
Result<void> drop_programs_secondary_indexes(const dvr::DvrDatabase& database);

// Creates all four indexes of `programs` where missing.
Result<void> rebuild_programs_indexes(const dvr::DvrDatabase& database);

// The body of the "epg-index-rebuild" thread: rebuilds and logs the outcome.
void epg_index_rebuild_thread(std::shared_ptr<dvr::DvrDatabase> database);

}

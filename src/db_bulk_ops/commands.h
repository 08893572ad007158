#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::db_bulk_ops {

// The bulk write commands: bulk_upsert_channels, bulk_upsert_categories,
// bulk_replace_programs, bulk_insert, bulk_upsert_movies, bulk_upsert_series,
// bulk_delete_channels, bulk_delete_categories, update_source_meta and
// bulk_upsert_channel_metadata. All run as tasks; each needs DvrState.
std::vector<shell::CommandBinding> commands();

}

#pragma once

#include "core/result.h"

#include <sqlite3.h>

#include <string_view>
#include <vector>

namespace kemra::dvr {

// One column of a table as both the page and the native side declare it.
struct ColumnSpec {
    std::string_view name;
    std::string_view declaration; // what follows the name in CREATE TABLE
};

struct TableSpec {
    std::string_view name;
    std::vector<ColumnSpec> columns;
    std::vector<std::string_view> constraints; // table constraints after the columns
};

// The DVR and TV-show tables: one canonical column list per table, whoever
// creates the table first.
const std::vector<TableSpec>& dvr_tables();

// Creates missing tables and indexes and adds the canonical columns an existing
// table lacks. Nothing is dropped, renamed or rebuilt.
Result<void> initialize_schema(sqlite3* handle);

}

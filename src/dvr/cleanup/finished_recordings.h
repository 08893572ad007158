#pragma once

#include "core/result.h"
#include "dvr/database.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::dvr {

// What the clean-up steps read of one finished recording.
struct FinishedRecording {
    std::int64_t id = 0;
    std::optional<std::int64_t> size_bytes;
    std::int64_t ended = 0;    // actual_end, or created_at when the end is unknown
    bool kept_by_user = false; // auto-delete policy "never"
    std::size_t path_at = 0;   // offset into the list's texts
    std::size_t title_at = 0;  // offset into the list's texts
    std::size_t title_size = 0;
};

// Completed and partial recordings, latest end first and rows without an end
// last. Paths and titles share one buffer, so listing thousands of rows takes
// a handful of allocations instead of a few per row.
class FinishedRecordings {
public:
    std::vector<FinishedRecording> rows;

    // NUL-terminated, for the system calls; a path holding a NUL byte is never listed.
    const char* path(const FinishedRecording& row) const { return m_texts.data() + row.path_at; }
    std::string_view title(const FinishedRecording& row) const { return { m_texts.data() + row.title_at, row.title_size }; }

    void add(FinishedRecording row, std::string_view path, std::string_view title);

private:
    std::size_t keep(std::string_view text);

    std::string m_texts;
};

// A row that cannot be read, or whose path the file system would cut short at
// a NUL byte, is left out with a warning.
Result<FinishedRecordings> list_finished_recordings(const DvrDatabase& database);

}

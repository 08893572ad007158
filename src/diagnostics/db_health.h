#pragma once

#include "core/json.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kemra::diagnostics {

struct DbHealthReport {
    std::uint64_t db_size = 0;
    std::uint64_t wal_size = 0;
    bool opens_ok = true;
    std::optional<std::string> error;
};

void to_json(Json& json, const DbHealthReport& report);

inline constexpr const char* PROBE_TIMED_OUT = "Timed out opening database (large WAL recovery?)";

// Measures kemra.db and its log and proves the file opens and answers a query.
// The open runs on a throw-away thread so a long WAL recovery or a held lock
// never keeps the caller past the limit. At most one probe runs at a time: a
// check that arrives while one is still busy waits for that one's answer.
class DbHealthProbe {
public:
    DbHealthReport check(const std::filesystem::path& data_folder,
        std::chrono::milliseconds limit = std::chrono::seconds(4));

    std::uint64_t probes_started() const;

private:
    struct Run;
    struct Gate;

    // Shared with the probe thread, which may outlive this object.
    std::shared_ptr<Gate> m_gate;

public:
    DbHealthProbe();
};

}

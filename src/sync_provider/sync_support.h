#pragma once

#include "core/log.h"
#include "core/result.h"
#include "db_bulk_ops/data/bulk_write_result.h"
#include "net/http_client.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// What the provider syncs share.
namespace kemra::sync_provider {

std::shared_ptr<spdlog::logger> logger();

// The error, redacted, after logging it as "<tag> <error>".
Error logged_error(const char* tag, std::string message);

// A client sending this user agent, refused when it would break the header.
Result<net::HttpClient> provider_client(const std::string& user_agent);

std::string without_trailing_slashes(std::string_view base);

inline std::uint64_t rows_written(const db_bulk_ops::BulkWriteResult& result)
{
    return result.inserted + result.updated;
}

}
